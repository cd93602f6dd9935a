// The native two-sample Kolmogorov-Smirnov test.
#include <cmath>
#include <cstdint>
#include <span>

#include "api/answer.hpp"
#include "api/input_policy.hpp"
#include "api/native_call.hpp"
#include "smirnov/ks_exact.hpp"
#include "smirnov/pooled_runs.hpp"
#include "smirnov/split_draw.hpp"
#include "tarvik/api.h"

using namespace tarvik;

namespace {

// Per pooled value: its sorted key and the digit sort's scratch beside the
// runs, or the runs and a draw's pool.
constexpr std::uint64_t kBytesPerValue = 20;

// Any value other than the two one-sided alternatives maps to two_sided.
smirnov::Side side_of(int alternative) {
  switch (alternative) {
    case TARVIK_GREATER:
      return smirnov::Side::greater;
    case TARVIK_LESS:
      return smirnov::Side::less;
    default:
      return smirnov::Side::two_sided;
  }
}

// Returns a reference into the record, so the exact method can store its p-value under the
// matching tail as well as in pvalue.
double& tail_of(tarvik_result& r, smirnov::Side side) {
  switch (side) {
    case smirnov::Side::greater:
      return r.pvalue_greater;
    case smirnov::Side::less:
      return r.pvalue_less;
    case smirnov::Side::two_sided:
      break;
  }
  return r.pvalue_two_sided;
}

}  // namespace

int tarvik_ks_2samp(const double* x, size_t nx, const double* y, size_t ny,
                    const tarvik_options* options, tarvik_result* result) {
  api::NativeCall call(options, result);
  return call.run([&] {
    tarvik_result& r = call.result();
    // The checks run in order and stop at the first failure, whose status is then read back from
    // the record. The sizes and pointers must pass before the spans below are formed from them.
    std::size_t pooled = 0;
    if (!api::policy::not_empty(call, nx, "sample", "x") ||
        !api::policy::not_empty(call, ny, "sample", "y") ||
        !api::policy::present(call, x, "x") || !api::policy::present(call, y, "y") ||
        !api::policy::add_sizes(call, nx, ny, "values in x and y", pooled)) {
      return r.status;
    }
    if (pooled > api::policy::kLargestSize) {
      return call.refuse(TARVIK_SIZE_LIMIT,
                         "The samples hold %zu values together; the test counts at most %zu.",
                         pooled, api::policy::kLargestSize);
    }
    const std::span<const double> xs(x, nx), ys(y, ny);
    if (!api::policy::finite_values(call, xs, "x") || !api::policy::finite_values(call, ys, "y")) {
      return r.status;
    }
    // Worked out before pool_runs so that an oversized call is refused before the pooling starts.
    // A million pooled values need 20,000,000 bytes, about 19.07 MiB, which the message rounds up
    // to 20.
    const std::uint64_t needed = kBytesPerValue * static_cast<std::uint64_t>(pooled);
    const std::uint64_t ceiling = call.budget().memory_ceiling();
    if (needed > ceiling) {
      return call.refuse(TARVIK_SIZE_LIMIT,
                         "The samples need %.0f MiB of working memory, more than the memory "
                         "limit of %.0f MiB.",
                         std::ceil(static_cast<double>(needed) / api::kMiB),
                         std::floor(static_cast<double>(ceiling) / api::kMiB));
    }

    const smirnov::PooledRuns runs = smirnov::pool_runs(xs, ys);
    const smirnov::Excursions& observed = runs.observed;
    const smirnov::Side side = side_of(call.alternative());
    r.statistic = smirnov::statistic(observed, side);
    if (runs.tied()) {
      call.note("tied values: exact given the ties, F and G compared only where the pooled "
                "values change");
    }

    // Turns the observed excursions into the bounds for the chosen side and searches against them.
    // The p-values are written only when the search completes; a search that stops early leaves
    // them as they were and returns its ending.
    auto exact = [&](frame::Budget& budget) {
      const smirnov::KsExactProblem problem =
          smirnov::exact_problem(runs, smirnov::reach(observed, runs.nx, runs.ny, side));
      const smirnov::KsOutcome outcome = smirnov::ks_exact(problem, budget);
      if (outcome.ending.complete()) {
        r.pvalue = outcome.pvalue;
        tail_of(r, side) = outcome.pvalue;
      }
      return outcome.ending;
    };
    // Every alternative from the same splits.
    auto make_draw = [&] {
      using smirnov::Side;
      // The bounds depend on the observed data alone, so they are worked out once here and copied
      // into the draw instead of being recomputed for each split.
      const smirnov::Reach both = smirnov::reach(observed, runs.nx, runs.ny, Side::two_sided);
      const smirnov::Reach greater = smirnov::reach(observed, runs.nx, runs.ny, Side::greater);
      const smirnov::Reach less = smirnov::reach(observed, runs.nx, runs.ny, Side::less);
      // The returned draw owns its SplitDraw and its copies of the bounds, so it does not refer to
      // locals of make_draw. It is mutable because draw() may change the split's own state.
      return [split = smirnov::SplitDraw(runs), both, greater, less](
                 kernel::Generators& g, frame::Budget& budget) mutable {
        std::int64_t above = 0, below = 0;
        // A draw that returns false reaches no tail. If the budget has stopped, draw_blocks drops
        // the whole block, so this 0 does not bias the counts.
        if (!split.draw(g, budget, above, below)) return 0u;
        unsigned tails = 0;
        // Either direction is enough for the two-sided tail, while each one-sided tail looks at
        // its own excursion. With two-sided bounds of 6 and a less bound of 5, a split with above
        // 4 and below 7 sets the two-sided and less bits.
        if (above >= both.above || below >= both.below) tails |= api::kTwoSidedTail;
        if (above >= greater.above) tails |= api::kGreaterTail;
        if (below >= less.below) tails |= api::kLessTail;
        return tails;
      };
    };
    return api::answer(call, exact, make_draw, true);
  });
}
