// The Monte Carlo Kolmogorov-Smirnov test: its distance against a direct
// evaluation of the two distribution functions, its p-value against the
// exact permutation p-value of every split, and its limits and time-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "frame/state.hpp"
#include "kernel/generators.hpp"
#include "kernel/sampling.hpp"
#include "smirnov/ks_distance.hpp"
#include "support/library.hpp"
#include "tarvik.h"

namespace {

using tarvik::testing::StatusArgs;

// std::unique drops only neighbouring equals, so the sort has to come first. The argument is a
// copy, and the caller's vector keeps its order.
std::vector<double> distinct_sorted(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// The distance of two samples from their distribution functions at every
// pooled value.
double direct_distance(const std::vector<double>& x, const std::vector<double>& y,
                       int alternative) {
  std::vector<double> pooled = x;
  pooled.insert(pooled.end(), y.begin(), y.end());
  // Starting from 0 keeps a one-sided distance from going negative. For x = {1, 2}, y = {3, 4} and
  // alternative 1, F2 - F1 runs through -0.5, -1, -0.5, 0, and the result is 0.
  double best = 0;
  for (double t : distinct_sorted(pooled)) {
    const double f1 = static_cast<double>(std::count_if(x.begin(), x.end(), [t](double v) { return v <= t; })) /
                      static_cast<double>(x.size());
    const double f2 = static_cast<double>(std::count_if(y.begin(), y.end(), [t](double v) { return v <= t; })) /
                      static_cast<double>(y.size());
    // 1 measures how far F2 rises above F1, -1 the reverse, and every other value the two-sided
    // distance.
    const double d = alternative == 1 ? f2 - f1 : alternative == -1 ? f1 - f2 : std::fabs(f1 - f2);
    best = std::max(best, d);
  }
  return best;
}

// The exact permutation p-value: the share of all C(N, n1) splits of the pool
// whose distance reaches the observed one.
double exact_split_p_value(const std::vector<double>& x, const std::vector<double>& y,
                           int alternative) {
  std::vector<double> pooled = x;
  pooled.insert(pooled.end(), y.begin(), y.end());
  const double observed = direct_distance(x, y, alternative);
  std::vector<bool> first(pooled.size(), false);
  // With all true flags in front this is the last arrangement in lexicographic order, so stepping
  // back with std::prev_permutation visits each split once. From any other start the arrangements
  // above it would be missed.
  std::fill(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(x.size()), true);
  double splits = 0, extreme = 0;
  do {
    std::vector<double> a, b;
    // Flags belong to positions, not values, so tied values still give separate splits, each with
    // equal weight.
    for (std::size_t i = 0; i < pooled.size(); ++i) (first[i] ? a : b).push_back(pooled[i]);
    splits += 1;
    // Equal distances can differ in the last bits, since each comes from rounded quotients. The
    // slack lets them count as reached without admitting smaller ones: for sizes 5 and 6,
    // different distances lie at least 1/30 apart.
    if (direct_distance(a, b, alternative) >= observed - 1e-9) extreme += 1;
  } while (std::prev_permutation(first.begin(), first.end()));
  return extreme / splits;
}

// Owns every argument of one ks_mc call, with defaults that a test overrides before run(). budget
// holds the time limit in seconds, then a slot that stays at -1 until the clock is read.
struct KsCall {
  std::vector<double> x, y, table;
  double alternative = 0;
  double draws = 1000;
  double seed = 7;
  double budget[2] = {60, -1};
  // -5 can be neither a probability nor a distance, so finding it after a call shows that the slot
  // was not written.
  double results[2] = {-5, -5};
  StatusArgs status;

  KsCall(std::vector<double> first, std::vector<double> second)
      : x(std::move(first)), y(std::move(second)) {
    // Built from the members, because the constructor's parameters have already been moved from.
    std::vector<double> pooled = x;
    pooled.insert(pooled.end(), y.begin(), y.end());
    table = distinct_sorted(pooled);
  }

  // The counts are passed separately from the vectors, so a test can announce sizes that the data
  // does not have. The return value is 0 even for a refused call; the outcome is in status.
  void run(double n1, double n2, double a) {
    std::vector<double> pooled = x;
    pooled.insert(pooled.end(), y.begin(), y.end());
    EXPECT_EQ(ks_mc(pooled.data(), &n1, &n2, table.data(), &a, &alternative, results, &draws,
                    &seed, budget, &status.status, status.message.data()),
              0);
  }
  void run() {
    run(static_cast<double>(x.size()), static_cast<double>(y.size()),
        static_cast<double>(table.size()));
  }
};

class KsMc : public ::testing::Test {
 protected:
  void SetUp() override {
    tarvik::testing::reset_library();
    const double mt = 2;
    randtype(&mt);
  }
};

TEST_F(KsMc, DistanceMatchesTheDistributionFunctions) {
  // Ties within and across the samples, and a value table with gaps between
  // its entries.
  const std::vector<double> data = {2.5, 1, 4, 4, 7, 1, 2.5, 9, 4, 0, 7, 7, 3};
  const std::vector<double> table = distinct_sorted(data);
  tarvik::kernel::Generators g;
  g.choice = 2;
  tarvik::kernel::seed_generators(g, 11);
  // Zero-based indices into data, of which the first n1 pick the first sample. Round 0 uses the
  // data in its given order, as the shuffle comes at the end of each round.
  std::vector<std::int32_t> permutation(data.size());
  std::iota(permutation.begin(), permutation.end(), 0);
  // Shared by all calls, so values left over from another split or size must not affect a later
  // distance.
  tarvik::smirnov::DistanceScratch scratch;
  for (int round = 0; round < 20; ++round) {
    for (int n1 : {1, 5, 12}) {
      std::vector<double> x, y;
      for (std::size_t i = 0; i < data.size(); ++i) {
        (static_cast<int>(i) < n1 ? x : y).push_back(data[static_cast<std::size_t>(permutation[i])]);
      }
      // 5 stands for any code other than 1 and -1, which has to be treated as two-sided.
      for (int alternative : {0, 1, -1, 5}) {
        const int side = alternative == 5 ? 0 : alternative;
        EXPECT_DOUBLE_EQ(tarvik::smirnov::ks_distance(permutation, data, table, n1,
                                                      static_cast<std::int32_t>(data.size()) - n1,
                                                      alternative, scratch),
                         direct_distance(x, y, side));
      }
    }
    tarvik::kernel::random_permutation(g, static_cast<std::int32_t>(data.size()), permutation);
  }
}

TEST_F(KsMc, SeparatedPairsAsWorkedOut) {
  struct Case {
    double alternative, observed, p_value;
  };
  // Of the six splits of 1, 2, 3, 4, two separate the samples fully, one of
  // them in the first sample's favour; max(F2 - F1) is 0 for the given split.
  for (const Case& c : {Case{0, 1, 1.0 / 3}, Case{-1, 1, 1.0 / 6}, Case{1, 0, 1}}) {
    KsCall call({1, 2}, {3, 4});
    call.alternative = c.alternative;
    call.draws = 20000;
    call.run();
    EXPECT_EQ(call.results[1], c.observed);
    // Standard error of a share over the draws: for p = 1/3 and 20000 draws it is about 0.0033, a
    // tolerance of about 0.013. For p = 1 it is 0, which leaves only the 1e-12.
    const double sigma = std::sqrt(c.p_value * (1 - c.p_value) / call.draws);
    EXPECT_NEAR(call.results[0], c.p_value, 4 * sigma + 1e-12) << c.alternative;
    EXPECT_EQ(call.status.status, 0);
    EXPECT_EQ(call.status.text(), "");
  }
}

TEST_F(KsMc, ConvergesToTheExactPermutationPValue) {
  // The pool holds 2 and 5 three times each, across both samples, and has C(11, 5) = 462 splits to
  // enumerate.
  const std::vector<double> x = {1.5, 2, 2, 5, 0.5}, y = {2, 3, 5, 5, 6, 8};
  for (int alternative : {0, 1, -1}) {
    const double exact = exact_split_p_value(x, y, alternative);
    KsCall call(x, y);
    call.alternative = alternative;
    call.draws = 20000;
    call.run();
    EXPECT_DOUBLE_EQ(call.results[1], direct_distance(x, y, alternative));
    const double sigma = std::sqrt(exact * (1 - exact) / call.draws);
    EXPECT_NEAR(call.results[0], exact, 4 * sigma) << alternative;
    // Still 20000 on the second and third pass, so the count starts afresh with each call.
    EXPECT_EQ(tarvik::frame::state().accum_total, 20000);
  }
}

TEST_F(KsMc, SameSeedSameResult) {
  KsCall first({1, 4, 2, 8, 5}, {3, 6, 7, 9, 10, 11});
  first.run();
  KsCall second({1, 4, 2, 8, 5}, {3, 6, 7, 9, 10, 11});
  second.run();
  EXPECT_EQ(first.results[0], second.results[0]);
  EXPECT_EQ(first.results[1], second.results[1]);
  KsCall other({1, 4, 2, 8, 5}, {3, 6, 7, 9, 10, 11});
  other.seed = 8;
  other.run();
  // Both seeds are fixed, so this outcome repeats. Different seeds can still reach the same
  // p-value by chance, so new data or draw counts may need another seed.
  EXPECT_NE(first.results[0], other.results[0]);
}

TEST_F(KsMc, PoolsBeyondAThousandValuesAreServed) {
  std::vector<double> x(1500), y(1700);
  // 3200 pooled values, but only 0 to 3 occur, so the table has four entries and stays far below
  // its limit of 1000.
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i % 3);
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(i % 4);
  KsCall call(x, y);
  call.draws = 20;
  call.run();
  EXPECT_EQ(call.status.status, 0);
  EXPECT_DOUBLE_EQ(call.results[1], direct_distance(x, y, 0));
  EXPECT_GE(call.results[0], 0);
  EXPECT_LE(call.results[0], 1);
}

TEST_F(KsMc, TableOfAThousandValuesRuns) {
  std::vector<double> x(400), y(600);
  std::iota(x.begin(), x.end(), 0.0);
  std::iota(y.begin(), y.end(), 400.0);
  KsCall call(x, y);
  ASSERT_EQ(call.table.size(), 1000U);
  call.draws = 5;
  call.run();
  EXPECT_EQ(call.status.status, 0);
  EXPECT_EQ(call.results[1], 1);
  // Only 2 of the C(1000, 400) splits separate the samples fully, so five draws practically never
  // reach distance 1. The exact 0 also shows that the observed split is not counted as a draw.
  EXPECT_EQ(call.results[0], 0);
}

TEST_F(KsMc, RefusalsWriteOnlyStatusAndMessage) {
  struct Case {
    double n1, n2, a, status;
    std::string message;
  };
  // The arrays behind these calls hold four values, so a refusal must come before any data is
  // read. -2.5 is reported as -2, cut towards zero, and 2147483649 is the sum of both sizes,
  // formed without 32-bit wraparound.
  const Case cases[] = {
      {2, 2, 1001, 8, "The number of elements - 1001.000000 - exceeds 1000."},
      {2, 2, -1, 1, "The number of table entries - -1 - is negative."},
      {-3, 2, 4, 1, "The number of elements - -3 - is negative."},
      {2, -2.5, 4, 1, "The number of elements - -2 - is negative."},
      {0, 4, 4, 1, "Sample 1 has no elements; each sample needs at least one."},
      {4, 0, 4, 1, "Sample 2 has no elements; each sample needs at least one."},
      {2, 2, 0, 1, "The value table has no entries; it must list the distinct pooled values."},
      {2147483647, 2, 4, 8, "The number of elements - 2147483649 - exceeds 2147483647."},
  };
  for (const Case& c : cases) {
    KsCall call({1, 2}, {3, 4});
    call.run(c.n1, c.n2, c.a);
    EXPECT_EQ(call.status.status, c.status);
    EXPECT_EQ(call.status.text(), c.message);
    EXPECT_EQ(call.results[0], -5);
    EXPECT_EQ(call.results[1], -5);
    EXPECT_EQ(call.budget[1], -1) << "the clock is read only after the checks";
  }
}

TEST_F(KsMc, NegativeTimeLimitStopsBeforeTheFirstDraw) {
  KsCall call({1, 2}, {3, 4});
  // Elapsed time cannot be below zero, so this limit is exceeded at the first check. The observed
  // distance is still delivered, as it does not depend on the draws.
  call.budget[0] = -1;
  call.run();
  EXPECT_EQ(call.status.status, 7);
  EXPECT_EQ(call.status.text().rfind("Maximum time of ", 0), 0U) << call.status.text();
  EXPECT_NE(call.status.text().find(" seconds exceeded.  Job aborted\n"), std::string::npos);
  EXPECT_TRUE(std::isnan(call.results[0]));  // no draw was made
  EXPECT_EQ(call.results[1], 1);
  EXPECT_EQ(tarvik::frame::state().accum_total, 0);
}

TEST_F(KsMc, ZeroDrawsGiveNoPValueButTheObservedDistance) {
  KsCall call({1, 5}, {3, 4});
  call.draws = 0;
  call.run();
  EXPECT_EQ(call.status.status, 0);
  EXPECT_TRUE(std::isnan(call.results[0]));
  // At 1 the functions are 0.5 and 0, at 3 both are 0.5, at 4 they are 0.5 and 1, so the largest
  // gap is 0.5.
  EXPECT_EQ(call.results[1], 0.5);
}

}  // namespace
