// The native goodness-of-fit test.
#include <cstdint>
#include <span>
#include <vector>

#include "api/answer.hpp"
#include "api/input_policy.hpp"
#include "api/native_call.hpp"
#include "goodness_of_fit/chisq_exact.hpp"
#include "goodness_of_fit/chisq_mc.hpp"
#include "goodness_of_fit/chisq_statistic.hpp"
#include "goodness_of_fit/tails.hpp"
#include "tarvik/api.h"

using namespace tarvik;

namespace {

// What a call holds per category: the proportions and counts, sorted, their
// terms and shares, and the levels of a search.
constexpr double kBytesPerCategory = 32 * sizeof(double);
// Totals are summed exactly in doubles up to 2^53.
constexpr double kLargestTotal = 9007199254740992.0;
// The exact search places its trials as 32-bit counts.
constexpr double kExactTrials = 2147483647.0;

}  // namespace

int tarvik_chisquare(const double* observed, const double* proportions, size_t k,
                     const tarvik_options* options, tarvik_result* result) {
  api::NativeCall call(options, result);
  return call.run([&] {
    tarvik_result& r = call.result();
    if (!api::policy::not_empty(call, k, "count vector", "observed") ||
        !api::policy::present(call, observed, "observed")) {
      return r.status;
    }
    const double bytes = static_cast<double>(k) * kBytesPerCategory;
    const auto ceiling = static_cast<double>(call.budget().memory_ceiling());
    if (bytes > ceiling) {
      return call.refuse(TARVIK_SIZE_LIMIT,
                         "The %zu categories need %.0f bytes of working memory, more than the "
                         "memory limit of %.0f bytes.",
                         k, bytes, ceiling);
    }
    const std::span<const double> counts(observed, k);
    double total = 0;
    std::vector<double> p;
    if (!api::policy::counts(call, counts, "observed", total) ||
        !api::policy::proportions(call, proportions, k, call.controls().rescale_proportions, p)) {
      return r.status;
    }
    if (total > kLargestTotal) {
      return call.refuse(TARVIK_SIZE_LIMIT,
                         "The counts of observed add up to %.17g, more than 2^53, the largest "
                         "total counted exactly.",
                         total);
    }
    // The multinomial needs proportions that sum to 1; those within 1e-9 of
    // it are taken as meant to, and the statistic is tested against them.
    const double sum = gof::accurate_tails(p)[0];
    for (double& x : p) x /= sum;
    r.statistic = gof::chisq_statistic(counts, p);

    auto exact = [&](frame::Budget& budget) {
      if (total > kExactTrials) {
        return frame::Ending::refused(
            TARVIK_SIZE_LIMIT, "The counts of observed add up to %.0f; the exact search places at most %.0f trials.",
            total, kExactTrials);
      }
      const gof::ExactFit fit = gof::chisq_exact(counts, p, budget, gof::FitMethod::merged_states,
                                                 gof::Probabilities::saddle_point);
      r.pvalue = fit.p_value;
      r.subtrees_accepted = fit.subtrees;
      return fit.ending;
    };
    auto make_draw = [&] {
      return [draw = gof::FitDraw(counts, p)](kernel::Generators& g, frame::Budget& budget) mutable {
        return draw(g, budget) ? api::kEveryTail : 0u;
      };
    };
    return api::answer(call, exact, make_draw, false);
  });
}
