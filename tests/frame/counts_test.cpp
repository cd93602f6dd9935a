/*
 * Checks the conversion of doubles to 32-bit counts at its edges, where a plain cast would be
 * undefined: fractions drop toward zero, values out of range stick at the nearest limit, and NaN
 * becomes 0.
 */
#include "frame/counts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using tarvik::frame::to_count;

TEST(Counts, TruncateTowardZeroAndSaturate) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const struct {
    double value;
    std::int32_t count;
  } cases[] = {
      {3.9, 3},           {-2.5, -2},         {0.0, 0},          {-0.7, 0},
      {2147483647.0, kMax}, {2147483647.9, kMax}, {2147483648.0, kMax}, {1e300, kMax},
      {-2147483648.0, kMin}, {-2147483648.9, kMin}, {-1e300, kMin},
      {std::numeric_limits<double>::infinity(), kMax},
      {-std::numeric_limits<double>::infinity(), kMin},
      {std::nan(""), 0},
  };
  // 2147483647.9 lies above the maximum yet truncates onto it.
  for (const auto& c : cases) EXPECT_EQ(to_count(c.value), c.count) << c.value;
}

}  // namespace
