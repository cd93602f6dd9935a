/*
 * Checks the chi-square statistic entry against values worked out by hand, against the internal
 * function that computes the same statistic, and at its edges: no categories, zero expected counts
 * and thousands of categories.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "goodness_of_fit/chisq_statistic.hpp"
#include "tarvik.h"

namespace {

double chisq_entry(const std::vector<double>& observed, const std::vector<double>& proportions,
                   double k) {
  // A start value that none of the expected statistics equals, so a result of 0 shows that the
  // entry wrote it.
  double statistic = -1;
  chisq(observed.data(), proportions.data(), &k, &statistic);
  return statistic;
}

TEST(Chisq, HandComputedValues) {
  const struct {
    std::vector<double> observed, proportions;
    double statistic;
  } cases[] = {
      {{10, 20, 30}, {1.0 / 6, 1.0 / 3, 0.5}, 0},
      {{5, 0, 5}, {0.5, 0.3, 0.2}, 7.5},
      // Proportions are not normalised: expected (20, 20), sum of terms 5 + 5.
      {{10, 30}, {0.5, 0.5}, 10},
      {{10, 30}, {1, 1}, 22.5 + 2.5},
      // Non-integral counts are used as they are.
      {{1.5, 2.5}, {0.5, 0.5}, 0.25},
  };
  for (const auto& c : cases) {
    const double k = static_cast<double>(c.observed.size());
    EXPECT_NEAR(chisq_entry(c.observed, c.proportions, k), c.statistic, 1e-12);
    // Compared exactly: the entry and the internal function must agree to the last bit, not just
    // within the tolerance above.
    EXPECT_EQ(tarvik::gof::chisq_statistic(c.observed, c.proportions),
              chisq_entry(c.observed, c.proportions, k));
  }
}

TEST(Chisq, NoCategoriesGiveZero) {
  const std::vector<double> none;
  EXPECT_EQ(chisq_entry(none, none, 0), 0);
  // A negative count behaves like zero: the sum is empty.
  EXPECT_EQ(chisq_entry(none, none, -4), 0);
}

TEST(Chisq, ZeroExpectedCountsCarryInfinityOrNaN) {
  // Expected counts are 10 and 0, so the second term is 25/0, infinity. With no trials at all,
  // below, each term is 0/0, NaN.
  EXPECT_EQ(chisq_entry({5, 5}, {1, 0}, 2), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(chisq_entry({0, 0}, {0.5, 0.5}, 2)));
}

TEST(Chisq, ServesManyCategories) {
  // The total is 10000, so each expected count is 2, equal to the observed one up to rounding.
  std::vector<double> observed(5000, 2), proportions(5000, 1.0 / 5000);
  EXPECT_NEAR(chisq_entry(observed, proportions, 5000), 0, 1e-9);
}

}  // namespace
