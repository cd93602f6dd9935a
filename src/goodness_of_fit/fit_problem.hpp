// What the exact goodness-of-fit searches take and give. Both walk the
// categories in ascending order of proportion and compare statistics folded
// in that order, so the problem holds them sorted.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/budget.hpp"

namespace tarvik::gof {

// Where the probabilities of the count vectors come from.
enum class Probabilities {
  // exp of sums of log_gamma terms, as the entries have always formed them
  // (the Stirling series leaves about 2e-11 in each log-factorial), tested by
  // the statistic folded category by category, as the entries fold it.
  log_gamma,
  // products of conditional binomial probabilities in Loader's saddle-point
  // form, accurate to about 1e-14 each, for proportions that sum to 1. The
  // bounds of the search fold the categories after the one placed as one
  // sum, so a step costs the same whatever the number of categories.
  saddle_point,
};

struct FitProblem {
  std::vector<double> p;  // proportions, ascending
  std::int32_t n = 0;     // trials: the observed total, truncated
  double observed = 0;    // statistic of the observed counts in this order
  Probabilities probabilities = Probabilities::log_gamma;
};

// Why the merged-state search handed a problem to the depth-first one.
enum class Declined {
  no,
  unsupported,  // inputs the merged search does not take
  over_memory,  // its states would pass the memory ceiling
  undecidable,  // a merged state could not be settled as a whole
};

struct FitOutcome {
  double subtrees = 0;  // partial vectors of the depth-first search accepted whole
  double p_value = 0;   // partial when the search stopped
  frame::Ending ending;
  Declined declined = Declined::no;
};

}  // namespace tarvik::gof
