// The Kruskal-Wallis k-sample rank statistic H with its tie correction, the
// exact test over every assignment of the pooled positions to groups of the
// given sizes (by enumeration, and by counting rank sums), and its Monte
// Carlo twin.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frame/budget.hpp"
#include "kernel/generators.hpp"
#include "kernel/sampling.hpp"
#include "rank_tests/tally.hpp"

namespace tarvik::rank_tests {

// H of groups whose rank sums are given, for fixed group sizes and fixed tie
// groups of the pooled data. Built once per call, applied to every
// rearrangement.
class KwStatistic {
 public:
  // sizes: the k group sizes (0 allowed); ties: the sizes of the groups of
  // equal values with more than one member (kernel::tie_counts).
  KwStatistic(std::span<const std::int32_t> sizes, std::span<const std::int32_t> ties);

  // rank_sums[g] = the sum of (0-based mid-rank + 1) over group g. An empty
  // group contributes nothing; data with no values, or with every value tied,
  // carry no evidence and give 0 (the tie correction would divide by 0).
  double operator()(std::span<const double> rank_sums) const;

  // H of Q = sum of R_g^2 / n_g, increasing in Q; and the Q of an H, for
  // data that carry evidence.
  double of_q(double q) const;
  double q_at(double h) const;

  std::int64_t elements() const { return n_; }
  // The tie divisor 1 - T / (N^3 - N) (1 without ties), and whether H can
  // differ between arrangements at all.
  double correction() const { return correction_; }
  bool carries_evidence() const { return !no_evidence_; }

 private:
  std::vector<std::int32_t> sizes_;
  std::int64_t n_ = 0;
  double scale_ = 0;       // 12 / ((N + 1) N)
  double offset_ = 0;      // (N + 1) 3
  double correction_ = 1;  // 1 - T / (N^3 - N)
  bool tied_ = false;
  bool no_evidence_ = false;
};

// H of 0-based mid-ranks arranged group after group.
double kw_statistic(std::span<const double> ranks, std::span<const std::int32_t> sizes,
                    std::span<const std::int32_t> ties);

// An exact Kruskal-Wallis test: the pooled data's 0-based mid-ranks in data
// order, the k group sizes (0 allowed), the sizes of the tie groups
// (kernel::tie_counts) and the observed H.
struct KwProblem {
  std::span<const double> ranks;
  std::span<const std::int32_t> sizes;
  std::span<const std::int32_t> ties;
  double observed = 0;
  // Where the rank sums cannot answer (past the memory ceiling, or sums past
  // their keys) the enumeration does, as the legacy entry's time budget
  // allows; otherwise the search ends there, for a caller that draws instead.
  bool enumerate_otherwise = true;
};

// The reference: every assignment of the N positions to the groups, groups
// 1..k-1 filled in turn with increasing positions and group k taking the rest,
// H recomputed for each. The budget is tested before each candidate position.
// Working storage is sized by N and the walk keeps its levels on the heap, so
// its depth is not bounded by the stack; it never passes the memory ceiling.
// On a time-out the tallies hold what was counted so far.
TallyOutcome kw_exact_enumerate(const KwProblem& problem, frame::Budget& budget);

// The same tallies from the counts of the groups' rank sums, built position
// by position (kruskal_wallis_rank_sums.cpp). Ends at the memory ceiling
// before its storage would pass budget.memory_ceiling(), and refuses (status
// 8) sums too wide for its keys.
TallyOutcome kw_exact_by_rank_sums(const KwProblem& problem, frame::Budget& budget);

// The exact test as the entries run it: by rank sums, and otherwise as the
// problem says.
TallyOutcome kw_exact_search(const KwProblem& problem, frame::Budget& budget);

// One Monte Carlo draw: a random permutation of the pooled ranks dealt back
// to the groups (entry i of the permuted ranks is the rank of pooled position
// permutation[i], consecutive entries forming the groups). True when its H
// reaches observed - tolerance. Given a budget, a long draw counts its steps
// on it and gives up once it has stopped (its answer then means nothing).
class KwDraw {
 public:
  explicit KwDraw(const KwProblem& problem);
  bool operator()(kernel::Generators& generators, frame::Budget* budget = nullptr);

 private:
  std::span<const double> ranks_;
  std::span<const std::int32_t> sizes_;
  KwStatistic statistic_;
  double threshold_;
  std::vector<std::int32_t> permutation_;
  kernel::PermutationScratch scratch_;
  std::vector<double> sums_;
};

// `draws` draws from the generators; the budget is tested before each and
// the run stops when it has run out.
TallyOutcome kw_monte_carlo(const KwProblem& problem, std::int32_t draws,
                            kernel::Generators& generators, frame::Budget& budget);

}  // namespace tarvik::rank_tests
