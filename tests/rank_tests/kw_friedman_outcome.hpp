// What a Kruskal-Wallis or Friedman entry wrote: status, message, the
// results record and the time budget, all preset so that a test sees what
// the entry touched.
#pragma once

#include <array>
#include <cmath>

#include "support/library.hpp"

namespace tarvik::testing {

struct Outcome {
  StatusArgs args;
  std::array<double, 2> results{-1, -1};
  std::array<double, 2> budget{60, -1};  // [1] stays -1 unless the clock was read
};

// The tolerance of the library's comparisons with the observed statistic.
inline const double kTolerance = std::sqrt(2.23e-16);

}  // namespace tarvik::testing
