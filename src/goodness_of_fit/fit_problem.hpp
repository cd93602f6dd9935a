// What the exact goodness-of-fit searches take and give. Both walk the
// categories in ascending order of proportion and compare statistics folded
// in that order, so the problem holds them sorted.
#pragma once

#include <cstdint>
#include <vector>

namespace tarvik::gof {

struct FitProblem {
  std::vector<double> p;  // proportions, ascending
  std::int32_t n = 0;     // trials: the observed total, truncated
  double observed = 0;    // statistic of the observed counts in this order
};

enum class FitEnd {
  complete,
  timed_out,    // the budget ran out; the sums are partial
  unsupported,  // declined: inputs the merged search does not take
  over_memory,  // declined: its states would pass the working-memory ceiling
  undecidable,  // declined: a merged state could not be settled as a whole
};

struct FitOutcome {
  double subtrees = 0;  // partial vectors of the depth-first search accepted whole
  double p_value = 0;
  FitEnd end = FitEnd::complete;
};

inline bool declined(FitEnd end) { return end != FitEnd::complete && end != FitEnd::timed_out; }

}  // namespace tarvik::gof
