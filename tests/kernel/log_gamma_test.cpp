/*
 * Checks the library's log-gamma series against fixed values, against std::lgamma within the error
 * its truncation allows, and at the edges of its domain. The two C entries are then compared
 * exactly with direct calls to the kernel function, so they may differ from it only in how they
 * treat their argument.
 */
#include "kernel/log_gamma.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tarvik.h"

namespace {

using tarvik::kernel::log_gamma;

TEST(LogGamma, KnownValues) {
  const struct {
    double x, expected, tolerance;
  } cases[] = {
      {1, -1.995e-11, 0.01e-11},  // the series' own error, not 0
      {2, -1.995e-11, 0.01e-11},
      {0.5, 0.5723649429139, 1e-13},
      {10, 12.80182748008065, 1e-13},
      {-0.5, 0, 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(log_gamma(c.x), c.expected, c.tolerance) << c.x;
}

TEST(LogGamma, WithinTheSeriesErrorOfTheTrueValue) {
  // The series stops at z^-7: error about 1/(1188 z^9), at most 2.1e-11 at z = 7.
  for (double x = 0.05; x < 200; x += 0.37) {
    // Where the series is evaluated: an argument below 7 is raised by whole steps until it reaches
    // 7 or more, so 0.05 becomes 7.05.
    const double z = x < 7 ? x + std::ceil(7 - x) : x;
    // The first omitted term with a tenth to spare, plus rounding relative to the value and a
    // small absolute floor for x near 1 and 2, where the logarithm vanishes.
    const double bound = 1.1 / (1188 * std::pow(z, 9)) + 4e-15 * std::fabs(std::lgamma(x)) + 1e-15;
    EXPECT_NEAR(log_gamma(x), std::lgamma(x), bound) << x;
  }
}

TEST(LogGamma, EdgesOfTheDomain) {
  EXPECT_EQ(log_gamma(0), std::numeric_limits<double>::infinity());
  EXPECT_EQ(log_gamma(-3), 0);
  EXPECT_TRUE(std::isnan(log_gamma(std::nan(""))));
  EXPECT_EQ(log_gamma(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

TEST(LogGammaEntries, FollowTheirArgumentRules) {
  // The factorial entry takes ln x! as log-gamma at x + 1, so 4 maps to log_gamma(5), -1 to the
  // pole at 0, and -2 to a negative argument, which gives 0.
  const struct {
    bool factorial;
    double x, expected;
  } cases[] = {
      {false, -0.5, 0},
      {false, 10, log_gamma(10)},
      {true, -2, 0},
      {true, -1, std::numeric_limits<double>::infinity()},
      {true, 0, log_gamma(1)},
      {true, 4, log_gamma(5)},
  };
  for (const auto& c : cases) {
    // A value no case expects, so an entry that returned without writing would be noticed.
    double result = 123;
    if (c.factorial) {
      lnfactt(&c.x, &result);
    } else {
      _lngamma(&c.x, &result);
    }
    EXPECT_EQ(result, c.expected) << c.factorial << " " << c.x;
  }
}

}  // namespace
