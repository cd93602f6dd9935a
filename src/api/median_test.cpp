// The native Brown-Mood median test.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "api/answer.hpp"
#include "api/input_policy.hpp"
#include "api/native_call.hpp"
#include "median_test/label_deal.hpp"
#include "median_test/mb_exact.hpp"
#include "median_test/median_test.hpp"
#include "tarvik/api.h"

using namespace tarvik;

namespace {


// The group sizes as the engines count them (32 bits), and their total.
bool read_sizes(api::NativeCall& call, const size_t* group_sizes, size_t k,
                std::vector<std::int32_t>& sizes, std::size_t& total) {
  if (k == 0) {
    call.refuse(TARVIK_INVALID_INPUT, "The number of groups k - 0 - must be at least 1.");
    return false;
  }
  if (!api::policy::present(call, group_sizes, "group_sizes")) return false;
  const std::span<const std::size_t> given(group_sizes, k);
  // Sets total, which also tells the caller how many values data must hold.
  if (!api::policy::group_sizes(call, given, "group_sizes", total)) return false;
  constexpr std::size_t kLargest = std::numeric_limits<std::int32_t>::max();
  sizes.resize(k);
  for (std::size_t j = 0; j < k; ++j) {
    // Only single groups are held to 32 bits. Two groups of 2000000000 both pass with a total of
    // 4000000000, so the total has to stay in a wider type.
    if (given[j] > kLargest) {
      call.refuse(TARVIK_SIZE_LIMIT, "The group size group_sizes[%zu] - %zu - exceeds %zu.", j,
                  given[j], kLargest);
      return false;
    }
    sizes[j] = static_cast<std::int32_t>(given[j]);
  }
  return true;
}

// The exact p-value into the result: the walk over the groups with
// saddle-point weights, the vectors ordered by their chi-square.
frame::Ending exact_pvalue(const median_test::MedianProblem& problem, double brown_mood_t,
                           frame::Budget& budget, tarvik_result& r) {
  // Written before the shortcut below, so it is reported even when the p-value is simply 1.
  r.brown_mood_t = brown_mood_t;
  // With nothing or everything above the median, each group can only have 0 or its full size
  // there. Six equal values counted as below their median give above = 0 and a p-value of 1.
  if (problem.above == 0 || problem.above == problem.total) {  // one vector: no evidence
    r.pvalue = 1;
    return {};
  }
  // The size of the terms is worked out and compared with the ceiling before they are built, so
  // too large a problem ends here with the bytes it needs.
  const std::uint64_t bytes = median_test::group_terms_bytes(problem);
  if (bytes > budget.memory_ceiling()) return frame::Ending::memory(bytes);
  // One pace serves both the building of the terms and the walk, so the two steps run under the
  // same budget.
  frame::PacedCheck pace(budget, median_test::kWalkStepsPerClockRead);
  const std::optional<median_test::GroupTerms> terms = median_test::group_terms(problem, pace);
  // No terms means the budget stopped their building, and the budget holds the reason.
  if (!terms) return budget.ending();
  const median_test::MedianOutcome outcome = median_test::mb_group_walk(*terms, pace);
  if (!outcome.ending.complete()) return outcome.ending;
  // The weights are divided by the total weight of the terms, so they need not add up to 1
  // themselves.
  r.pvalue = outcome.weight / terms->all;
  return {};
}

}  // namespace

int tarvik_median_test(const double* data, const size_t* group_sizes, size_t k, int ties,
                       double* table, const tarvik_options* options, tarvik_result* result) {
  api::NativeCall call(options, result);
  return call.run([&] {
    tarvik_result& r = call.result();
    std::vector<std::int32_t> sizes;
    std::size_t total = 0;
    // Comes before any look at data, because total is the length of the span over it.
    if (!read_sizes(call, group_sizes, k, sizes, total)) return r.status;
    if (!api::policy::present(call, data, "data")) return r.status;
    const std::span<const double> values(data, total);
    if (!api::policy::finite_values(call, values, "data")) return r.status;
    // Leaves just two possible values, so the single comparison for at_or_above further down is
    // enough.
    if (ties != TARVIK_TIES_BELOW && ties != TARVIK_TIES_ABOVE) {
      return call.refuse(TARVIK_INVALID_INPUT,
                         "The ties option - %d - must be 0 (below the median) or 1 (above it).",
                         ties);
    }
    // The median sorts a copy of the data.
    const std::uint64_t ceiling = call.budget().memory_ceiling();
    // Dividing the ceiling avoids an overflow in total x 8: a ceiling of 1024 bytes allows 128
    // values. The check must stand before grand_median, which makes the copy.
    if (total > ceiling / sizeof(double)) {
      return call.refuse(TARVIK_SIZE_LIMIT,
                         "The median needs %.0f MiB for a copy of the data, more than the memory "
                         "limit of %.0f MiB.",
                         std::ceil(static_cast<double>(total) * sizeof(double) / api::kMiB),
                         std::floor(static_cast<double>(ceiling) / api::kMiB));
    }

    const bool at_or_above = ties == TARVIK_TIES_ABOVE;
    const double median = median_test::grand_median(values, median_test::Midpoint::finite);
    // One count per group, in the order of sizes. The statistics, the total above and the caller's
    // table are all derived from these counts.
    const std::vector<std::int64_t> counts =
        median_test::counts_above(values, sizes, median, at_or_above);
    std::int64_t above = 0;
    for (std::int64_t count : counts) above += count;
    r.median = median;
    r.statistic = median_test::table_chisq(counts, sizes);

    median_test::MedianProblem problem;
    problem.sizes = sizes;
    problem.above = above;
    problem.total = static_cast<std::int64_t>(total);
    // The chi-square folded as the walk folds every vector's, so that the
    // observed vector and its ties are decided alike.
    problem.ordering = median_test::Ordering::chi_square;
    // Must use the same ordering as the problem, since the walk compares its vectors with this
    // value. The call for brown_mood_t leaves the ordering at its default, so the two results are
    // not interchangeable.
    problem.observed =
        median_test::mb_statistic(counts, sizes, above, problem.total, problem.ordering);
    problem.weights = median_test::Weights::saddle_point;
    const double brown_mood_t = median_test::mb_statistic(counts, sizes, above, problem.total);

    // The draws compare with the statistic from table_chisq, not with problem.observed, which
    // belongs to the exact walk.
    const double chisq = r.statistic;
    const int status = api::answer(
        call, [&](frame::Budget& budget) { return exact_pvalue(problem, brown_mood_t, budget, r); },
        [&] {
          return [deal = median_test::LabelDeal(sizes, above, chisq)](
                     kernel::Generators& g, frame::Budget& budget) mutable -> unsigned {
            // The statistic has no direction, so a draw counts for every tail or for none.
            return deal(g, budget) ? api::kEveryTail : 0u;
          };
        },
        false);
    // The table is optional, and it is left untouched unless the test succeeded.
    if (status == TARVIK_OK && table) {
      for (std::size_t j = 0; j < k; ++j) {
        // The caller's table needs room for 2k values: first the counts above for each group, then
        // the rest of each group. Sizes 5, 4 with counts 3, 1 give 3, 1, 2, 3.
        table[j] = static_cast<double>(counts[j]);
        table[k + j] = static_cast<double>(sizes[j] - counts[j]);
      }
    }
    return status;
  });
}
