// The exact goodness-of-fit test by a depth-first search over count vectors,
// category after category, pruned by the vertex bound and by accepting whole
// subtrees whose least completion still reaches the observed statistic. Its
// cost grows with the number of partial vectors, C(n + k - 1, k - 1) at
// worst; it is the reference the merged-state search is tested against.
#pragma once

#include "frame/budget.hpp"
#include "goodness_of_fit/fit_problem.hpp"

namespace tarvik::gof {

// The budget is read at the first step and every few steps after; when it
// stops the work, the outcome holds what the search had accumulated. Never
// declines; needs a few doubles per category.
FitOutcome depth_first_search(const FitProblem& problem, frame::Budget& budget);

}  // namespace tarvik::gof
