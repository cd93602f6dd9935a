// The exact multinomial goodness-of-fit test: the probability, under the
// given proportions, of every count vector with the observed total whose
// chi-square statistic reaches the observed one.
#pragma once

#include <span>

#include "frame/call.hpp"
#include "goodness_of_fit/fit_problem.hpp"

namespace tarvik::gof {

struct ExactFit {
  double subtrees = 0;   // subtrees accepted whole by the depth-first search
  double p_value = 0;    // total probability of the extreme vectors
  double statistic = 0;  // observed chi-square, in the caller's order
};

enum class FitMethod {
  merged_states,  // the merged-state search, the depth-first one where it declines
  depth_first,    // the depth-first search alone
};

// The categories sorted by proportion (ascending, equal proportions in the
// caller's order), the trials and the observed statistic in that order.
FitProblem fit_problem(std::span<const double> observed, std::span<const double> proportions);

// Both methods give the same answers: the same vectors counted, with
// probabilities from the same log_gamma terms summed in another order. The
// budget is tested at the first step and every few steps after; when it runs
// out the time-out status is set and the search stops with what it has
// accumulated.
// No categories: the one empty vector, probability 1 (as log_gamma gives it).
ExactFit chisq_exact(std::span<const double> observed, std::span<const double> proportions,
                     const frame::TimeBudget& budget, FitMethod method = FitMethod::merged_states);

}  // namespace tarvik::gof
