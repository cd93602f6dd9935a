// The merged-state search of the exact goodness-of-fit test against the
// depth-first search, with both sources of probabilities, on inputs the
// latter finishes in milliseconds.
#include <cmath>
#include <cstdint>
#include <vector>

#include "frame/budget.hpp"
#include "goodness_of_fit/chisq_exact.hpp"
#include "goodness_of_fit/merged_state_search.hpp"
#include "support/agree.hpp"
#include "support/arrays.hpp"
#include "support/input.hpp"

using namespace tarvik;
using namespace tarvik::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const int k = in.in(0, 7);
  std::vector<double> observed(static_cast<std::size_t>(k)), proportions(observed.size());
  const int high = k <= 3 ? 12 : 5;
  // Whole counts, now and then a fractional or a negative one, which both
  // searches take as they are.
  for (double& o : observed) {
    o = in.in(0, high);
    if (in.byte() >= 240) o = in.flag() ? o + 0.5 : -1;
  }
  // Equal, tied, small-ratio and arbitrary proportions: the first merge best.
  const int kind = in.in(0, 3);
  double sum = 0;
  for (double& p : proportions) {
    switch (kind) {
      case 0: p = 1; break;
      case 1: p = in.in(1, 2); break;
      case 2: p = in.in(1, 4); break;
      default: p = in.in(1, 250); break;
    }
    sum += p;
  }
  for (double& p : proportions) p /= sum;
  // A zero proportion leaves the merged search to the depth-first one.
  if (in.byte() >= 245 && k > 0 && k <= 4) proportions[static_cast<std::size_t>(in.in(0, k - 1))] = 0;
  // The last categories walked never, from a depth chosen by cost as in the
  // entry, from the earliest depth, or from one in between.
  constexpr double kShares[] = {0, 16, 1e300, 0.5};
  gof::MergeOptions options;
  options.tail_share = kShares[in.in(0, 3)];

  // The budget only guards against a runaway; neither search comes near it.
  Out time = roomy_budget();
  frame::Budget budget(time.data());
  budget.start();
  const gof::ExactFit fast =
      gof::chisq_exact(observed, proportions, budget, gof::FitMethod::merged_states);
  const gof::ExactFit reference =
      gof::chisq_exact(observed, proportions, budget, gof::FitMethod::depth_first);
  if (!fast.ending.complete() || !reference.ending.complete()) return 0;
  check_identical("chisq_exact results[0]", fast.subtrees, reference.subtrees);
  check_close("chisq_exact p-value", fast.p_value, reference.p_value);
  check_identical("chisq_exact statistic", fast.statistic, reference.statistic);
  if (!observed.empty()) {
    const gof::FitOutcome walked =
        gof::merged_state_search(gof::fit_problem(observed, proportions), budget, options);
    if (walked.ending.complete() && walked.declined == gof::Declined::no) {
      check_identical("merged search results[0]", walked.subtrees, reference.subtrees);
      check_close("merged search p-value", walked.p_value, reference.p_value);
    }
  }

  // The native face's probabilities, on what it accepts: whole counts of a
  // positive total, positive proportions summing to 1. Both searches agree
  // on every vector, and with log_gamma's within its series' error.
  double total = 0;
  bool native = !observed.empty();
  for (std::size_t i = 0; i < observed.size(); ++i) {
    total += observed[i];
    native = native && observed[i] >= 0 && observed[i] == std::floor(observed[i]) && proportions[i] > 0;
  }
  if (!native || total < 1) return 0;
  const gof::ExactFit saddle = gof::chisq_exact(observed, proportions, budget, gof::FitMethod::merged_states,
                                                gof::Probabilities::saddle_point);
  const gof::ExactFit saddle_reference = gof::chisq_exact(
      observed, proportions, budget, gof::FitMethod::depth_first, gof::Probabilities::saddle_point);
  if (!saddle.ending.complete() || !saddle_reference.ending.complete()) return 0;
  check_identical("saddle-point results[0]", saddle.subtrees, saddle_reference.subtrees);
  check_close("saddle-point p-value", saddle.p_value, saddle_reference.p_value);
  check_close("saddle-point p-value against log_gamma's", saddle.p_value, reference.p_value);
  return 0;
}
