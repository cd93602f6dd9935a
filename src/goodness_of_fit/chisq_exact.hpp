// The exact multinomial goodness-of-fit test: the probability, under the
// given proportions, of every count vector with the observed total whose
// chi-square statistic reaches the observed one.
#pragma once

#include <span>

#include "frame/call.hpp"

namespace tarvik::gof {

struct ExactFit {
  double subtrees = 0;   // subtrees accepted whole by the search
  double p_value = 0;    // total probability of the extreme vectors
  double statistic = 0;  // observed chi-square, in the caller's order
};

// A depth-first search over the categories in ascending order of proportion
// (equal proportions in the caller's order), pruned by a bound on the
// statistic and by accepting whole subtrees that cannot fall below the
// observed value. The budget is tested at the first step and every few steps
// after; when it runs out the time-out status is set and the search stops with
// what it has accumulated.
// No categories: the one empty vector, probability 1 (as log_gamma gives it).
ExactFit chisq_exact(std::span<const double> observed, std::span<const double> proportions,
                     const frame::TimeBudget& budget);

}  // namespace tarvik::gof
