// The tolerance of every comparison of a recomputed statistic with the
// observed one: an upper tail counts S >= observed - tol, a lower tail
// S <= observed + tol.
#pragma once

#include <cmath>

namespace tarvik::kernel {

inline double statistic_tolerance() {
  static const double tol = std::sqrt(2.23e-16);
  return tol;
}

}  // namespace tarvik::kernel
