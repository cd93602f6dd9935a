// Turning a caller's double into a count. Every count arrives as a double and
// is truncated toward zero; values outside the 32-bit range saturate and NaN
// counts as 0, so a bad count meets a limit check instead of undefined
// behaviour.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvik::frame {

constexpr std::int32_t to_count(double value) {
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  if (value != value) return 0;  // NaN
  if (value >= kMax) return std::numeric_limits<std::int32_t>::max();
  if (value <= kMin) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);  // truncates toward zero
}

// Reads the count at a caller's address.
inline std::int32_t read_count(const double* value) { return to_count(*value); }

}  // namespace tarvik::frame
