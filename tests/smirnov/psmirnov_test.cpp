// The exact Smirnov distribution: the band walk and the row recurrence it
// replaced against an enumeration of every interleaving of the two samples;
// the walk against the recurrence, against exact path counts and, for equal
// sizes, against the reflection formula, also at sizes where the recurrence's
// quotients underflow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <sstream>
#include <vector>

#include "frame/memory.hpp"
#include "path_count_oracle.hpp"
#include "smirnov/psmirnov.hpp"
#include "tarvik.h"

namespace {

using tarvik::smirnov::psmirnov2x;
using tarvik::smirnov::psmirnov2x_rows;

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

using Method = double (*)(double, std::int32_t, std::int32_t);
const Method kMethods[] = {&psmirnov2x, &psmirnov2x_rows};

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
    const double between = (static_cast<double>(k) + 0.5) / mn;
    for (const Method method : kMethods) {
      const char* name = method == kMethods[0] ? "band" : "rows";
      EXPECT_NEAR(method(at, m, n), below / all, 1e-13) << name << ", d = " << k << "/" << mn;
      EXPECT_NEAR(method(between, m, n), (below + static_cast<double>(count)) / all, 1e-13)
          << name << ", d = " << between;
      EXPECT_EQ(method(at, m, n), method(at, n, m)) << name;
    }
    below += static_cast<double>(count);
  }
  EXPECT_EQ(below, all);
}

INSTANTIATE_TEST_SUITE_P(SmallSamples, PsmirnovEnumeration,
                         ::testing::Values(Sizes{1, 1}, Sizes{1, 2}, Sizes{2, 1}, Sizes{2, 3},
                                           Sizes{3, 3}, Sizes{1, 9}, Sizes{4, 6}, Sizes{6, 4},
                                           Sizes{5, 5}, Sizes{3, 8}, Sizes{6, 9}, Sizes{8, 8}),
                         [](const auto& param_info) {
                           // A stream, not string sums: GCC 12 at -O3 warns
                           // falsely inside those.
                           std::ostringstream name;
                           name << "m" << param_info.param.m << "n" << param_info.param.n;
                           return name.str();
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
  struct Case {
    int size;
    std::vector<int> steps;  // d = step / size
  };
  // From 2500 on the row recurrence's quotients underflow: at 2500 and
  // d = 0.0356 it gave 1 - P = 0.2895, at 3000 and 4000 near the 5% point 0.
  const Case cases[] = {
      {1000, {30, 45, 60, 100}},
      {2500, {60, 89, 120}},
      {3000, {100}},
      {4000, {120, 200}},
      {10000, {136, 300}},
  };
  for (const Case& c : cases) {
    for (int k : c.steps) {
      const double d = static_cast<double>(k) / c.size;
      EXPECT_NEAR(psmirnov2x(d, c.size, c.size), 1.0 - reflection_tail(c.size, k), 1e-12)
          << c.size << ", d = " << k << "/" << c.size;
    }
  }
  // The example from the report of the fault, by an independent figure.
  EXPECT_NEAR(1.0 - psmirnov2x(0.0356, 2500, 2500), 0.0841, 5e-5);
}

TEST(Psmirnov, AgreesWithExactPathCounts) {
  struct Case {
    int m, n;
    double d;
  };
  // Near the 5% point, far in either tail (P about 3e-5, and 1 - P about
  // 1e-11), unequal and very unequal sizes.
  const Case cases[] = {
      {1000, 1007, 0.0607}, {1007, 1000, 0.0607}, {1000, 1007, 0.16}, {1000, 1000, 0.0135},
      {2, 5001, 0.7},       {600, 901, 0.03},     {300, 1700, 0.2},
  };
  for (const Case& c : cases) {
    const double exact = static_cast<double>(tarvik::testing::exact_smirnov_below(
        tarvik::testing::smirnov_limit(c.d, c.m, c.n), c.m, c.n));
    EXPECT_NEAR(psmirnov2x(c.d, c.m, c.n), exact, std::max(1e-12, 1e-9 * exact))
        << c.m << " " << c.n << " " << c.d << ": " << exact;
  }
}

TEST(Psmirnov, WalkMatchesTheRowRecurrenceWhereThatHolds) {
  struct Case {
    int m, n;
  };
  // Up to 1000 x 1007 the recurrence stays in range; every d from the
  // smallest value of D to past the largest, also the values D takes.
  const Case cases[] = {{13, 17}, {40, 40}, {25, 160}, {1, 300}, {250, 333}, {1000, 1007}};
  for (const Case& c : cases) {
    const double mn = static_cast<double>(c.m) * c.n;
    for (int step = 0; step <= 60; ++step) {
      const double d = step % 2 == 0 ? std::round(step / 60.0 * mn) / mn : step / 60.0;
      const double walk = psmirnov2x(d, c.m, c.n);
      const double rows = psmirnov2x_rows(d, c.m, c.n);
      EXPECT_NEAR(walk, rows, std::max(1e-12, 1e-9 * rows)) << c.m << " " << c.n << " " << d;
    }
  }
}

TEST(Psmirnov, ExtremeSizesAnswerWithoutOverflow) {
  const std::int32_t big = std::numeric_limits<std::int32_t>::max();
  // The first step already leaves a band this narrow.
  EXPECT_EQ(psmirnov2x(1e-12, big, big), 0.0);
  EXPECT_EQ(psmirnov2x(1e-12, big, 7), 0.0);
  EXPECT_EQ(psmirnov2x(1.5, big, big), 1.0);
  // Two rows as wide as the band pass the working-memory ceiling: no value.
  EXPECT_GT(tarvik::smirnov::band_bytes(0.5, big, big), tarvik::frame::kWorkingMemoryCeiling);
  EXPECT_TRUE(std::isnan(psmirnov2x(0.5, big, big)));
  EXPECT_LT(tarvik::smirnov::band_bytes(0.0272, 5000, 5000), 4096U);

  // One value among n: it lands at position p with D = max(p, n - p) / n.
  const std::int32_t n = 3000001;
  for (double d : {0.5, 0.6, 0.9999}) {
    const double below = std::ceil(d * n) - std::floor((1 - d) * n) - 1;
    EXPECT_NEAR(psmirnov2x(d, 1, n), below / (n + 1.0), 1e-12) << d;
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
