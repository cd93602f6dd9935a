// The Kruskal-Wallis k-sample rank statistic H with its tie correction, the
// exact test that enumerates every assignment of the pooled positions to
// groups of the given sizes, and its Monte Carlo twin.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frame/call.hpp"
#include "kernel/generators.hpp"

namespace tarvik::rank_tests {

// Counted arrangements and those at least as extreme as the observed one.
struct Tally {
  double total = 0;
  double extreme = 0;
};

// The library's accumulators at the start of a run.
void clear_tallies();

// The end of a rank test's call: the tallies into the library's accumulators,
// the final copy-out of status and message, and the results record
// [extreme / total, observed].
void deliver(const frame::Call& call, const Tally& tally, double observed, double* results);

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

  std::int64_t elements() const { return n_; }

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

// Every assignment of the N positions to the groups, groups 1..k-1 filled in
// turn with increasing positions and group k taking the rest; counts those
// whose H reaches observed - tolerance. The budget is tested before each
// candidate position; when it runs out the status is set (7) and the walk
// stops with the tallies so far. Working storage is sized by N and the walk
// keeps its levels on the heap, so its depth is not bounded by the stack.
Tally kw_exact_walk(std::span<const double> ranks, std::span<const std::int32_t> sizes,
                    std::span<const std::int32_t> ties, double observed,
                    const frame::TimeBudget& budget);

// `draws` random permutations of the pooled ranks dealt back to the groups;
// counts the draws whose H reaches observed - tolerance. Tests the budget
// before every draw and stops drawing when it has run out (status 7).
Tally kw_monte_carlo(std::span<const double> ranks, std::span<const std::int32_t> sizes,
                     std::span<const std::int32_t> ties, double observed, std::int32_t draws,
                     kernel::Generators& generators, const frame::TimeBudget& budget);

}  // namespace tarvik::rank_tests
