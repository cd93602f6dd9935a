// The Mann-Whitney rank-sum test of two samples: W is the sum of the 1-based
// mid-ranks of the first sample in the pooled data (first sample, then
// second), and its permutation distribution is found exactly or by drawing.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "frame/call.hpp"
#include "frame/memory.hpp"
#include "kernel/generators.hpp"

namespace tarvik::rank_tests {

// Arrangements (or draws) counted, and those in each tail: lower S <= W + tol,
// upper S >= W - tol, two-sided |S - E| >= |W - E| - tol with E the expected
// rank sum (N + 1) n1 / 2.
struct RankSumTallies {
  double total = 0;
  double lower = 0;
  double upper = 0;
  double two_sided = 0;
};

// The tail tests of a rank sum S against the observed W.
class RankSumTails {
 public:
  RankSumTails(double w, std::size_t n1, std::size_t n);

  bool lower(double s) const { return s <= lower_; }
  bool upper(double s) const { return s >= upper_; }
  bool two_sided(double s) const { return std::fabs(s - expected_) >= distance_; }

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
};

// Ranks the pooled samples and takes W.
RankSumProblem rank_sum_problem(std::span<const double> first, std::span<const double> second);

// How an exact method ended: with every arrangement counted, out of time (the
// budget has set the time-out status; the tallies carry no meaning), or
// before starting, because the working memory it needs passes the ceiling.
enum class SearchEnd { complete, timed_out, memory_ceiling };

struct RankSumOutcome {
  RankSumTallies tallies;
  SearchEnd end = SearchEnd::complete;
};

// Every choice of n1 of the N pooled values, walked depth first on heap-held
// levels. With bulk counting a subtree whose sums all lie on one side of W is
// counted at once by its binomial count (and enters the two-sided tally when
// all of its sums are two-sided extreme; a subtree only partly so is walked),
// so the tallies are the same with it or without. The budget is tested at the
// first visit of a level and every few visits after; once it has run out, the
// time-out status is set, no level is entered any more, and the levels already
// open finish their loops with their bulk counts.
RankSumOutcome enumerate_rank_sums(const RankSumProblem& problem, bool bulk,
                                   const frame::TimeBudget& budget);

// The same tallies from the distribution of the rank sum, counted without
// visiting arrangements (see mann_whitney_distribution.cpp). Needs at most
// the given working memory, else ends with SearchEnd::memory_ceiling before
// allocating anything large.
RankSumOutcome count_rank_sums(const RankSumProblem& problem, const frame::TimeBudget& budget,
                               std::uint64_t memory_ceiling = frame::kWorkingMemoryCeiling);

// visit_all: every arrangement singly (the reference); bulk_enumeration: the
// walk with bulk counting; distribution: count_rank_sums, falling back to the
// bulk walk when its memory would pass the ceiling.
enum class MannWhitneyMethod { visit_all, bulk_enumeration, distribution };

struct MannWhitneyExact {
  double w = 0;
  RankSumTallies tallies;
};

MannWhitneyExact mann_whitney_exact(std::span<const double> first, std::span<const double> second,
                                    MannWhitneyMethod method, const frame::TimeBudget& budget,
                                    std::uint64_t memory_ceiling = frame::kWorkingMemoryCeiling);

struct RankSumDraws {
  RankSumTallies tallies;
  bool timed_out = false;
  double elapsed = 0;  // seconds, when the budget ran out before a draw
};

// Draws `draws` random permutations of the pooled ranks from g (none when it
// is 0 or less); the first n1 of each are a random first sample, compared with
// the caller's w. The budget is tested before each draw.
RankSumDraws mann_whitney_mc(kernel::Generators& g, std::span<const double> first,
                             std::span<const double> second, double w, std::int32_t draws,
                             const frame::TimeBudget& budget);

}  // namespace tarvik::rank_tests
