/*
 * Turns the caller's vectors into a FitProblem sorted by proportion, hands it to a search and
 * copies the outcome into an ExactFit. The merged-state search may decline a problem, and the
 * depth-first search then answers it instead. Both draw on the same budget, so time spent before
 * declining still counts.
 */
#include "goodness_of_fit/chisq_exact.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "frame/counts.hpp"
#include "goodness_of_fit/chisq_statistic.hpp"
#include "goodness_of_fit/depth_first_search.hpp"
#include "goodness_of_fit/merged_state_search.hpp"
#include "kernel/ranking.hpp"
#include "kernel/sampling.hpp"
#include "kernel/tolerance.hpp"

namespace tarvik::gof {

FitProblem fit_problem(std::span<const double> observed, std::span<const double> proportions,
                       Probabilities probabilities) {
  const std::size_t k = observed.size();
  std::vector<std::size_t> order(k);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorting indices lets one order rearrange both vectors: proportions {0.5, 0.2, 0.3} give order
  // {1, 2, 0}, and observed {7, 1, 2} becomes {1, 2, 7}.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return kernel::ascending_less(proportions[a], proportions[b]);
  });
  std::vector<double> sorted_observed(k);
  FitProblem problem;
  problem.probabilities = probabilities;
  problem.p.resize(k);
  for (std::size_t i = 0; i < k; ++i) {
    sorted_observed[i] = observed[order[i]];
    problem.p[i] = proportions[order[i]];
  }
  double total = 0;
  for (double o : observed) total += o;
  problem.n = frame::to_count(total);
  // The searches compare statistics folded in their own order; the observed
  // one is folded the same way.
  problem.observed = chisq_statistic(sorted_observed, problem.p);
  return problem;
}

ExactFit chisq_exact(std::span<const double> observed, std::span<const double> proportions,
                     frame::Budget& budget, FitMethod method, Probabilities probabilities) {
  ExactFit fit;
  // Reported in the caller's order; summing in sorted order can round differently, so the searches
  // use problem.observed instead.
  fit.statistic = chisq_statistic(observed, proportions);
  if (observed.empty()) {
    // No search runs for an empty input, so the budget is read here to let a passed limit or a
    // cancellation still be reported.
    if (budget.check()) {
      fit.ending = budget.ending();
      return fit;
    }
    if (0.0 >= fit.statistic - kernel::statistic_tolerance()) {
      fit.p_value = kernel::multinomial_probability({}, {});
    }
    return fit;
  }

  const FitProblem problem = fit_problem(observed, proportions, probabilities);
  FitOutcome outcome;
  if (method == FitMethod::merged_states) outcome = merged_state_search(problem, budget);
  // A declined outcome is replaced whole, so nothing from the first search reaches the result.
  if (method == FitMethod::depth_first || outcome.declined != Declined::no) {
    outcome = depth_first_search(problem, budget);
  }
  fit.subtrees = outcome.subtrees;
  fit.p_value = outcome.p_value;
  fit.ending = std::move(outcome.ending);
  return fit;
}

}  // namespace tarvik::gof
