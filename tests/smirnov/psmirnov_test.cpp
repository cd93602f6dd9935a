// The exact Smirnov distribution against an enumeration of every interleaving
// of the two samples, and against the reflection formula for equal sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "smirnov/psmirnov.hpp"
#include "tarvik.h"

namespace {

using tarvik::smirnov::psmirnov2x;

// For every interleaving of m first-sample and n second-sample values, K =
// m n D = max over prefixes of |i n - j m|; returns how often each K occurs.
std::map<std::int64_t, std::int64_t> interleaving_counts(int m, int n) {
  std::map<std::int64_t, std::int64_t> counts;
  const int size = m + n;
  for (std::uint32_t mask = 0; mask < (1U << size); ++mask) {
    if (__builtin_popcount(mask) != m) continue;
    std::int64_t i = 0, j = 0, k = 0;
    for (int p = 0; p < size; ++p) {
      if (mask >> p & 1U) ++i; else ++j;
      k = std::max<std::int64_t>(k, std::llabs(i * n - j * m));
    }
    ++counts[k];
  }
  return counts;
}

struct Sizes {
  int m, n;
};

class PsmirnovEnumeration : public ::testing::TestWithParam<Sizes> {};

TEST_P(PsmirnovEnumeration, EveryValueOfDAndBetween) {
  const auto [m, n] = GetParam();
  const auto counts = interleaving_counts(m, n);
  double all = 0;
  for (const auto& [k, count] : counts) all += static_cast<double>(count);
  const double mn = static_cast<double>(m) * n;
  double below = 0;  // interleavings with K below the current one
  for (const auto& [k, count] : counts) {
    const double at = static_cast<double>(k) / mn;
    EXPECT_NEAR(psmirnov2x(at, m, n), below / all, 1e-13) << "d = " << k << "/" << mn;
    below += static_cast<double>(count);
    const double between = (static_cast<double>(k) + 0.5) / mn;
    EXPECT_NEAR(psmirnov2x(between, m, n), below / all, 1e-13) << "d = " << between;
    EXPECT_EQ(psmirnov2x(at, m, n), psmirnov2x(at, n, m));
  }
  EXPECT_EQ(below, all);
}

INSTANTIATE_TEST_SUITE_P(SmallSamples, PsmirnovEnumeration,
                         ::testing::Values(Sizes{1, 1}, Sizes{1, 2}, Sizes{2, 1}, Sizes{2, 3},
                                           Sizes{3, 3}, Sizes{1, 9}, Sizes{4, 6}, Sizes{6, 4},
                                           Sizes{5, 5}, Sizes{3, 8}, Sizes{6, 9}, Sizes{8, 8}),
                         [](const auto& param_info) {
                           return "m" + std::to_string(param_info.param.m) + "n" +
                                  std::to_string(param_info.param.n);
                         });

TEST(Psmirnov, HandValues) {
  struct Case {
    double d;
    int m, n;
    double expected;
  };
  const Case cases[] = {
      {0.5, 1, 2, 0.0},   {0.6, 1, 2, 1.0 / 3}, {1.0, 1, 2, 1.0 / 3}, {1.01, 1, 2, 1.0},
      {0.6, 2, 1, 1.0 / 3}, {1.0, 1, 1, 0.0},   {0.0, 7, 3, 0.0},     {-0.5, 4, 4, 0.0},
      {2.0, 4, 4, 1.0},
      // The single value lands at either end in 2 of the n + 1 orders.
      {1.0, 1, 10000, 1.0 - 2.0 / 10001},
  };
  for (const Case& c : cases) {
    // Rounding gathers over the m x n steps of the row.
    EXPECT_NEAR(psmirnov2x(c.d, c.m, c.n), c.expected, 1e-12)
        << "d " << c.d << " m " << c.m << " n " << c.n;
  }
}

// P(D >= k/n) for m = n = N: 2 sum_{i >= 1} (-1)^(i+1) C(2N, N - ik) / C(2N, N).
double reflection_tail(int size, int k) {
  const long double big = std::lgamma(2.0L * size + 1);
  const long double centre = big - 2 * std::lgamma(static_cast<long double>(size) + 1);
  long double sum = 0;
  for (int i = 1; i * k <= size; ++i) {
    const long double low = static_cast<long double>(size) - static_cast<long double>(i) * k;
    const long double high = static_cast<long double>(size) + static_cast<long double>(i) * k;
    const long double term = std::exp(big - std::lgamma(low + 1) - std::lgamma(high + 1) - centre);
    sum += (i % 2 == 1) ? term : -term;
  }
  return static_cast<double>(2 * sum);
}

TEST(Psmirnov, LargeEqualSamplesFollowTheReflectionFormula) {
  for (int k : {30, 45, 60, 100}) {
    const double d = k / 1000.0;
    EXPECT_NEAR(psmirnov2x(d, 1000, 1000), 1.0 - reflection_tail(1000, k), 1e-11) << k;
  }
}

TEST(Psmirnov, NanStatisticIsNoProbability) {
  EXPECT_TRUE(std::isnan(psmirnov2x(std::nan(""), 3, 4)));
}

TEST(Psmirnov, EntryTruncatesCountsAndSkipsNegativeSizes) {
  const double d = 0.6, m = 1.9, n = 2.2;
  double result = -1;
  EXPECT_EQ(::psmirnov2x(&d, &m, &n, &result), 0);
  EXPECT_NEAR(result, 1.0 / 3, 1e-15);

  const double negative = -1;
  result = -1;
  ::psmirnov2x(&d, &negative, &n, &result);
  ::psmirnov2x(&d, &m, &negative, &result);
  EXPECT_EQ(result, -1);
}

}  // namespace
