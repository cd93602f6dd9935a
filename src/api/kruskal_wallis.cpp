// The native Kruskal-Wallis test.
#include "rank_tests/kruskal_wallis.hpp"

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "api/input_policy.hpp"
#include "api/native_call.hpp"
#include "api/rank_test_answer.hpp"
#include "kernel/ranking.hpp"
#include "tarvik/api.h"

using namespace tarvik;

namespace {

// Held per value beyond the caller's data: its rank, the ranking's order,
// and a draw's permutation with its scratch; per group its size and sums.
constexpr double kBytesPerValue = 48;
// Charged for empty groups as well, since k counts every group given.
constexpr double kBytesPerGroup = 24;

}  // namespace

// The length of data is not passed: it is the sum of group_sizes. The sizes must therefore be read
// and checked before the span over data can be formed.
int tarvik_kruskal(const double* data, const size_t* group_sizes, size_t k,
                   const tarvik_options* options, tarvik_result* result) {
  api::NativeCall call(options, result);
  return call.run([&] {
    tarvik_result& r = call.result();
    if (k == 0) {
      return call.refuse(TARVIK_INVALID_INPUT,
                         "The number of groups k is 0; it must be at least 1.");
    }
    if (!api::policy::present(call, group_sizes, "group_sizes")) return r.status;
    const std::span<const std::size_t> sizes_given(group_sizes, k);
    std::size_t n = 0;
    if (!api::policy::group_sizes(call, sizes_given, "group_sizes", n)) return r.status;
    // Runs before the check on the total so that a single oversized group is refused by its own
    // index.
    for (std::size_t g = 0; g < k; ++g) {
      if (sizes_given[g] > api::policy::kLargestSize) {
        return call.refuse(TARVIK_SIZE_LIMIT,
                           "The group size group_sizes[%zu] - %zu - exceeds %zu.", g,
                           sizes_given[g], api::policy::kLargestSize);
      }
    }
    // Groups that each fit can still be too many together: two of 1500000000 make 3000000000
    // values.
    if (n > api::policy::kLargestSize) {
      return call.refuse(TARVIK_SIZE_LIMIT, "The number of values - %zu - exceeds %zu.", n,
                         api::policy::kLargestSize);
    }
    char what[96];
    std::snprintf(what, sizeof what, "%zu values in %zu groups", n, k);
    // For 10 values in 3 groups this is 48 x 10 + 24 x 3 = 552 bytes. It is compared with the
    // limit before the vectors below are allocated.
    const double bytes =
        kBytesPerValue * static_cast<double>(n) + kBytesPerGroup * static_cast<double>(k);
    if (!api::rank_memory_fits(call, bytes, what)) return r.status;
    if (!api::policy::present(call, data, "data")) return r.status;
    const std::span<const double> values(data, n);
    if (!api::policy::finite_values(call, values, "data")) return r.status;

    std::vector<std::int32_t> sizes(k);
    std::size_t taking_part = 0;
    for (std::size_t g = 0; g < k; ++g) {
      sizes[g] = static_cast<std::int32_t>(sizes_given[g]);
      // The comparison adds 1 for each group that holds a value: sizes 5, 0, 4 give 2. Empty
      // groups stay in sizes, so its indices still match the caller's.
      taking_part += sizes[g] > 0;
    }
    std::vector<double> ranks(n);
    kernel::mid_ranks(values, ranks);
    // When all values are equal this has a single entry equal to n, for example one entry of 6 for
    // six equal values. The evidence test below relies on that.
    const std::vector<std::int32_t> ties = kernel::tie_counts(values);
    // One group, or every value tied: every assignment is the data's own.
    const bool evidence =
        taking_part > 1 && !(ties.size() == 1 && static_cast<std::size_t>(ties[0]) == n);
    // Without evidence the statistic is set to 0 and kw_statistic is not called. It must be
    // settled before the problem is built, which takes it as the observed value.
    r.statistic = evidence ? rank_tests::kw_statistic(ranks, sizes, ties) : 0.0;

    rank_tests::KwProblem problem{ranks, sizes, ties, r.statistic};
    problem.enumerate_otherwise = false;
    return api::answer_rank_test<rank_tests::KwDraw>(
        call, problem, evidence,
        [&](frame::Budget& budget) { return rank_tests::kw_exact_search(problem, budget); });
  });
}
