// The native Mann-Whitney test.
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "api/answer.hpp"
#include "api/input_policy.hpp"
#include "api/monte_carlo.hpp"
#include "api/native_call.hpp"
#include "rank_tests/mann_whitney.hpp"
#include "tarvik/api.h"

using namespace tarvik;

namespace {


// The tails one rank sum reaches.
unsigned tails_reached(const rank_tests::RankSumTails& tails, double s) {
  // Combines the tails as bits, because one rank sum can count towards several at once.
  return (tails.lower(s) ? api::kLessTail : 0u) | (tails.upper(s) ? api::kGreaterTail : 0u) |
         (tails.two_sided(s) ? api::kTwoSidedTail : 0u);
}

}  // namespace

// Reports the rank sum of x, its expectation and the U statistic, then all three p-values from
// either an exact count or random draws. The statistics are written before the method runs.
int tarvik_mannwhitneyu(const double* x, size_t nx, const double* y, size_t ny,
                        const tarvik_options* options, tarvik_result* result) {
  api::NativeCall call(options, result);
  return call.run([&] {
    namespace policy = api::policy;
    tarvik_result& r = call.result();
    std::size_t n = 0;
    // The order matters: emptiness is tested before the pointer, so an empty sample is reported as
    // empty even when its array is NULL. The first check that fails stops the chain with its own
    // message.
    if (!policy::not_empty(call, nx, "sample", "x") || !policy::present(call, x, "x") ||
        !policy::not_empty(call, ny, "sample", "y") || !policy::present(call, y, "y") ||
        !policy::add_sizes(call, nx, ny, "values", n)) {
      return r.status;
    }
    if (n > api::policy::kLargestSize) {
      return call.refuse(TARVIK_SIZE_LIMIT,
                         "The samples hold %zu values together, more than the %zu that the test "
                         "can index.",
                         n, api::policy::kLargestSize);
    }
    const std::span<const double> first(x, nx), second(y, ny);
    if (!policy::finite_values(call, first, "x") || !policy::finite_values(call, second, "y")) {
      return r.status;
    }
    const api::Controls& c = call.controls();
    // Tested early only when Monte Carlo was asked for, before the pooled ranks are built.
    if (c.method == TARVIK_METHOD_MONTE_CARLO &&
        rank_tests::RankSumDraw::bytes(n) > c.memory_limit) {
      // The need is rounded up and the limit down, so the message always shows a need above the
      // limit: 100.2 against 100.1 MiB reads 101 against 100.
      return call.refuse(TARVIK_SIZE_LIMIT,
                         "The Monte Carlo draws need %.0f MiB, more than the memory limit of %.0f "
                         "MiB; a larger memory limit would answer.",
                         std::ceil(static_cast<double>(rank_tests::RankSumDraw::bytes(n)) / api::kMiB),
                         std::floor(static_cast<double>(c.memory_limit) / api::kMiB));
    }

    // (mid-rank + 1) in sample order, as the draws take them.
    std::vector<double> pooled = rank_tests::pooled_mid_ranks(first, second);
    for (double& v : pooled) v += 1;
    double w = 0;
    // The first nx pooled ranks belong to x, since the pooled vector keeps sample order.
    for (std::size_t i = 0; i < nx; ++i) w += pooled[i];
    const rank_tests::RankSumTails tails(w, nx, n);
    r.rank_sum = w;
    r.expectation = tails.expected();
    // Takes off the smallest rank sum that nx values can have: a sum of 5 for two values gives 5 -
    // 3 = 2. The 64-bit product cannot overflow with nx below 2^31, and nx (nx + 1) is even, so
    // the halving is exact.
    r.statistic = w - static_cast<double>(std::uint64_t{nx} * (nx + 1) / 2);

    auto exact = [&](frame::Budget& budget) {
      // Only auto may draw after the exact search: else the values move.
      rank_tests::RankSumProblem problem = rank_tests::rank_sum_problem(
          c.method == TARVIK_METHOD_EXACT ? std::move(pooled) : pooled, nx);
      problem.any_size = true;
      const rank_tests::RankSumOutcome outcome = rank_tests::count_rank_sums(problem, budget);
      // An unfinished count leaves before any p-value is written.
      if (!outcome.ending.complete()) return outcome.ending;
      const rank_tests::RankSumTallies& t = outcome.tallies;
      r.pvalue_less = t.lower / t.total;
      r.pvalue_greater = t.upper / t.total;
      r.pvalue_two_sided = t.two_sided / t.total;
      // The main p-value repeats the one for the chosen alternative; anything but less or greater
      // gets the two-sided one.
      r.pvalue = call.alternative() == TARVIK_LESS      ? r.pvalue_less
                 : call.alternative() == TARVIK_GREATER ? r.pvalue_greater
                                                        : r.pvalue_two_sided;
      return outcome.ending;
    };
    auto make_draw = [&] {
      // Holds its own copy of tails, built from the observed w, so draws are judged by the same
      // bounds as the data. It is mutable because drawing changes the sample.
      return [sample = rank_tests::RankSumDraw(pooled, nx), tails](kernel::Generators& g,
                                                                   frame::Budget& budget) mutable {
        const double s = sample.draw(g);
        // A draw costs about N steps: the clock is read within a few draws of
        // large samples, not only every 2^16 of them.
        budget.tick(sample.size());
        return tails_reached(tails, s);
      };
    };
    // Passes true, as the draws here tell the tails apart; the tests whose draws return only
    // kEveryTail or 0 pass false.
    return api::answer(call, exact, make_draw, true);
  });
}
