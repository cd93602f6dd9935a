// The Kruskal-Wallis k-sample rank statistic H with its tie correction, the
// exact test over every assignment of the pooled positions to groups of the
// given sizes (by enumeration, and by counting rank sums), and its Monte
// Carlo twin.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frame/call.hpp"
#include "frame/memory.hpp"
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
};

// How an exact search ended. On a time-out the status is set (7) and the
// tallies hold what was settled so far; past the memory ceiling the search
// allocated nothing more and its tallies mean nothing.
enum class SearchEnd { complete, timed_out, past_memory_ceiling };

// The tallies of an exact search: arrangements counted and those whose
// statistic reaches observed - tolerance. Where the counts would pass the
// range of a double, both are scaled by the same power of two.
struct ExactOutcome {
  Tally tally;
  SearchEnd end = SearchEnd::complete;
};

// The reference: every assignment of the N positions to the groups, groups
// 1..k-1 filled in turn with increasing positions and group k taking the rest,
// H recomputed for each. The budget is tested before each candidate position.
// Working storage is sized by N and the walk keeps its levels on the heap, so
// its depth is not bounded by the stack; it never passes the memory ceiling.
ExactOutcome kw_exact_enumerate(const KwProblem& problem, const frame::TimeBudget& budget,
                                std::uint64_t memory_ceiling);

// The same tallies from the counts of the groups' rank sums, built position
// by position (kruskal_wallis_rank_sums.cpp). Stops at past_memory_ceiling
// before its storage would pass memory_ceiling bytes.
ExactOutcome kw_exact_by_rank_sums(const KwProblem& problem, const frame::TimeBudget& budget,
                                   std::uint64_t memory_ceiling);

// The exact test as the entry runs it: by rank sums, and by enumeration where
// those would pass the memory ceiling.
ExactOutcome kw_exact_search(const KwProblem& problem, const frame::TimeBudget& budget,
                             std::uint64_t memory_ceiling = frame::kWorkingMemoryCeiling);

// `draws` random permutations of the pooled ranks dealt back to the groups;
// counts the draws whose H reaches observed - tolerance. Tests the budget
// before every draw and stops drawing when it has run out (status 7).
Tally kw_monte_carlo(std::span<const double> ranks, std::span<const std::int32_t> sizes,
                     std::span<const std::int32_t> ties, double observed, std::int32_t draws,
                     kernel::Generators& generators, const frame::TimeBudget& budget);

}  // namespace tarvik::rank_tests
