// The native Friedman test.
#include "rank_tests/friedman.hpp"

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "api/input_policy.hpp"
#include "api/native_call.hpp"
#include "api/rank_test_answer.hpp"
#include "tarvik/api.h"

using namespace tarvik;

namespace {

// Held per value beyond the caller's data: its rank; per treatment a block's
// ranking and a draw's permutation with its scratch and column sums.
constexpr double kBytesPerValue = 8;
// Multiplied by the number of treatments alone, so it does not grow with the number of blocks.
constexpr double kBytesPerTreatment = 64;

}  // namespace

// The data is read row by row, one block after another. Sizes are checked first, then memory, then
// the pointer and the values, so nothing is read or allocated for the ranks until the sizes are
// known to be usable.
int tarvik_friedman(const double* data, size_t blocks, size_t treatments,
                    const tarvik_options* options, tarvik_result* result) {
  api::NativeCall call(options, result);
  return call.run([&] {
    tarvik_result& r = call.result();
    if (blocks == 0) {
      return call.refuse(TARVIK_INVALID_INPUT, "The number of blocks is 0; it must be at least 1.");
    }
    if (treatments == 0) {
      return call.refuse(TARVIK_INVALID_INPUT,
                         "The number of treatments is 0; it must be at least 1.");
    }
    // Both sizes become 32-bit integers further down, and this limit keeps those casts exact.
    if (blocks > api::policy::kLargestSize || treatments > api::policy::kLargestSize) {
      return call.refuse(
          TARVIK_SIZE_LIMIT,
          "The numbers of blocks - %zu - and treatments - %zu - must not exceed %zu.", blocks,
          treatments, api::policy::kLargestSize);
    }
    std::size_t n = 0;
    // Two sizes within the limit can still have too large a product: with 64-bit sizes, 2147483647
    // squared is about 4.6e18, past the roughly 2.3e18 doubles that multiply_sizes lets through.
    if (!api::policy::multiply_sizes(call, blocks, treatments, "values", n)) return r.status;
    char what[96];
    std::snprintf(what, sizeof what, "%zu blocks of %zu treatments", blocks, treatments);
    // Worked out in doubles, so the estimate cannot wrap. For 10 blocks of 3 treatments it is 8 x
    // 30 + 64 x 3 = 432 bytes.
    const double bytes = kBytesPerValue * static_cast<double>(n) +
                         kBytesPerTreatment * static_cast<double>(treatments);
    if (!api::rank_memory_fits(call, bytes, what)) return r.status;
    if (!api::policy::present(call, data, "data")) return r.status;
    const std::span<const double> values(data, n);
    if (!api::policy::finite_values(call, values, "data", treatments)) return r.status;

    const auto b = static_cast<std::int32_t>(blocks);
    const auto k = static_cast<std::int32_t>(treatments);
    std::vector<double> ranks(n);
    // Fills ranks as well as returning the ties, so it has to run before the statistic, which
    // needs both.
    const rank_tests::FriedmanTies ties = rank_tests::rank_blocks(values, b, k, ranks);
    // Every block wholly tied (a single treatment too): every rearrangement
    // is the data's own, and S is 0.
    const bool evidence = !ties.every_block_tied;
    r.statistic = rank_tests::friedman_statistic(ranks, b, k, ties);

    rank_tests::FriedmanProblem problem{ranks, b, k, ties, r.statistic};
    problem.enumerate_otherwise = false;
    return api::answer_rank_test<rank_tests::FriedmanDraw>(
        call, problem, evidence,
        [&](frame::Budget& budget) { return rank_tests::friedman_exact_search(problem, budget); });
  });
}
