// How an engine of the Kolmogorov-Smirnov family ended, and what it found.
#pragma once

#include <limits>

#include "frame/budget.hpp"

namespace tarvik::smirnov {

struct KsOutcome {
  static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

  double statistic = kNaN;  // the observed D (Monte Carlo)
  double pvalue = kNaN;     // the exact tail probability
  double draws = 0;         // Monte Carlo: splits drawn
  double extreme = 0;       // of them, those that reached the observed D
  frame::Ending ending;
};

}  // namespace tarvik::smirnov
