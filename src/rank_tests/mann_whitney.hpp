// The Mann-Whitney rank-sum test of two samples: W is the sum of the 1-based
// mid-ranks of the first sample in the pooled data (first sample, then
// second), and its permutation distribution is found exactly or by drawing.
//
// Every engine here takes a problem and a frame::Budget (clock, cancel,
// memory ceiling) and says how it ended with a frame::Ending; the faces that
// call them turn that into what their callers read.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "frame/budget.hpp"
#include "kernel/generators.hpp"
#include "kernel/sampling.hpp"

namespace tarvik::rank_tests {

// Arrangements (or draws) counted, and those in each tail: lower S <= W + tol,
// upper S >= W - tol, two-sided |S - E| >= |W - E| - tol with E the expected
// rank sum (N + 1) n1 / 2. Counts past the range of a double are carried as
// the arrangements times 2^-scale, alike for all four.
struct RankSumTallies {
  double total = 0;
  double lower = 0;
  double upper = 0;
  double two_sided = 0;
  std::int64_t scale = 0;
};

// The tail tests of a rank sum S against the observed W.
class RankSumTails {
 public:
  RankSumTails(double w, std::size_t n1, std::size_t n);

  bool lower(double s) const { return s <= lower_; }
  bool upper(double s) const { return s >= upper_; }
  bool two_sided(double s) const { return std::fabs(s - expected_) >= distance_; }
  double expected() const { return expected_; }

  void count(double s, RankSumTallies& t) const {
    t.total += 1;
    if (lower(s)) t.lower += 1;
    if (upper(s)) t.upper += 1;
    if (two_sided(s)) t.two_sided += 1;
  }

  // How many of the sums in [smin, smax] are two-sided extreme, judged from
  // the ends: the sums that are not form an interval around E.
  enum class Share { all, none, some };
  Share two_sided_share(double smin, double smax) const;

 private:
  double lower_;     // W + tol
  double upper_;     // W - tol
  double expected_;  // E
  double distance_;  // |W - E| - tol
};

// The 0-based mid-ranks of the pooled samples.
std::vector<double> pooled_mid_ranks(std::span<const double> first, std::span<const double> second);

// The sum of (rank + 1) over the first n1 ranks.
double rank_sum(std::span<const double> ranks, std::size_t n1);

// The exact problem: the pooled values as the tests sum them, and the
// observed W of the first sample.
struct RankSumProblem {
  std::vector<double> values;  // the N pooled (mid-rank + 1), ascending
  std::size_t n1 = 0;
  double w = 0;
  // The native face's sizes: counts may pass the range of a double (they are
  // then scaled, see RankSumTallies) and the total comes from a product, not
  // from Pascal's table, which would cost n1 x n2 cells. The legacy sizes
  // (N <= 1000) never need a scale, so the default keeps the table.
  bool any_size = false;
};

// Ranks the pooled samples and takes W.
RankSumProblem rank_sum_problem(std::span<const double> first, std::span<const double> second);

// The same from the pooled (mid-rank + 1) in sample order, first sample first.
RankSumProblem rank_sum_problem(std::vector<double> pooled_values, std::size_t n1);

// How an exact method ended: complete with every arrangement counted; at the
// time limit or cancelled (the tallies then carry no meaning); or at the
// memory ceiling, before allocating anything large.
struct RankSumOutcome {
  RankSumTallies tallies;
  frame::Ending ending;
};

// Every choice of n1 of the N pooled values, walked depth first on heap-held
// levels. With bulk counting a subtree whose sums all lie on one side of W is
// counted at once by its binomial count (and enters the two-sided tally when
// all of its sums are two-sided extreme; a subtree only partly so is walked),
// so the tallies are the same with it or without. The budget is read at the
// first visit of a level and every few visits after; once it has stopped, no
// level is entered any more, and the levels already open finish their loops
// with their bulk counts.
RankSumOutcome enumerate_rank_sums(const RankSumProblem& problem, bool bulk, frame::Budget& budget);

// The same tallies from the distribution of the rank sum, counted without
// visiting arrangements (see mann_whitney_distribution.cpp), within the
// budget's memory ceiling.
RankSumOutcome count_rank_sums(const RankSumProblem& problem, frame::Budget& budget);

// visit_all: every arrangement singly (the reference); bulk_enumeration: the
// walk with bulk counting; distribution: count_rank_sums, falling back to the
// bulk walk when its memory would pass the ceiling.
enum class MannWhitneyMethod { visit_all, bulk_enumeration, distribution };

struct MannWhitneyExact {
  double w = 0;
  RankSumTallies tallies;
  frame::Ending ending;
};

MannWhitneyExact mann_whitney_exact(std::span<const double> first, std::span<const double> second,
                                    MannWhitneyMethod method, frame::Budget& budget);

// One random first sample, as mw_mc has always drawn it: a random
// permutation of all N pooled positions, whose first n1 are taken.
class RankSumDraw {
 public:
  // pooled_values: (mid-rank + 1) in sample order, first sample first.
  RankSumDraw(std::vector<double> pooled_values, std::size_t n1);

  // S of one draw from g.
  double draw(kernel::Generators& g);
  std::size_t size() const { return value_.size(); }
  // Bytes a draw works in for N pooled values.
  static std::uint64_t bytes(std::uint64_t n);

 private:
  std::vector<double> value_;
  std::size_t n1_;
  std::vector<std::int32_t> permutation_;
  kernel::PermutationScratch scratch_;
};

struct RankSumDraws {
  RankSumTallies tallies;
  frame::Ending ending;  // complete, or the time limit before a draw
};

// Draws `draws` random permutations of the pooled ranks from g (none when it
// is 0 or less); the first n1 of each are a random first sample, compared with
// the caller's w. The clock is read before each draw.
RankSumDraws mann_whitney_mc(kernel::Generators& g, std::span<const double> first,
                             std::span<const double> second, double w, std::int32_t draws,
                             frame::Budget& budget);

}  // namespace tarvik::rank_tests
