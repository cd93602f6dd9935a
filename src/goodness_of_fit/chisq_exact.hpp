// The exact multinomial goodness-of-fit test: the probability, under the
// given proportions, of every count vector with the observed total whose
// chi-square statistic reaches the observed one.
#pragma once

#include <span>

#include "frame/budget.hpp"
#include "goodness_of_fit/fit_problem.hpp"

namespace tarvik::gof {

struct ExactFit {
  double subtrees = 0;   // subtrees accepted whole by the depth-first search
  double p_value = 0;    // total probability of the extreme vectors
  double statistic = 0;  // observed chi-square, in the caller's order
  frame::Ending ending;  // complete, or what stopped the search (the sums partial)
};

enum class FitMethod {
  merged_states,  // the merged-state search, the depth-first one where it declines
  depth_first,    // the depth-first search alone
};

// The categories sorted by proportion (ascending, equal proportions in the
// caller's order), the trials and the observed statistic in that order.
FitProblem fit_problem(std::span<const double> observed, std::span<const double> proportions,
                       Probabilities probabilities = Probabilities::log_gamma);

// Both methods give the same answers: the same vectors counted, with
// probabilities from the same terms summed in another order. The budget is
// read at the first step and every few steps after; when it stops the search,
// the sums are what it had accumulated.
// No categories: the one empty vector, probability 1 (as log_gamma gives it).
// saddle_point probabilities need positive proportions that sum to 1.
ExactFit chisq_exact(std::span<const double> observed, std::span<const double> proportions,
                     frame::Budget& budget, FitMethod method = FitMethod::merged_states,
                     Probabilities probabilities = Probabilities::log_gamma);

}  // namespace tarvik::gof
