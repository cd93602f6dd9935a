// The agreement a fast exact engine owes its reference: bit for bit where the
// issue of the engine says so, otherwise within 1e-9 relative, or 1e-12
// absolute for values near 1 (where 1 - p carries the information).
#pragma once

#include <cmath>

#include "support/checks.hpp"

namespace tarvik::fuzz {

inline bool close(double fast, double reference) {
  if (bits(fast) == bits(reference)) return true;
  if (std::isnan(fast) || std::isnan(reference)) return false;
  const double gap = std::fabs(fast - reference);
  if (gap <= 1e-9 * std::fabs(reference)) return true;
  return std::fabs(reference) > 0.5 && gap <= 1e-12;
}

inline void check_close(const char* what, double fast, double reference) {
  if (!close(fast, reference))
    fail("%s: the fast engine gave %.17g, the reference %.17g", what, fast, reference);
}

inline void check_identical(const char* what, double fast, double reference) {
  if (bits(fast) != bits(reference))
    fail("%s: the fast engine gave %.17g, the reference %.17g", what, fast, reference);
}

}  // namespace tarvik::fuzz
