// The exact searches with saddle-point probabilities, the native face's
// source: against an enumeration of every vector with probabilities formed
// directly in long double, and the factor walks against full evaluations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "goodness_of_fit/chisq_exact.hpp"
#include "goodness_of_fit/chisq_statistic.hpp"
#include "goodness_of_fit/depth_first_search.hpp"
#include "goodness_of_fit/factor_walk.hpp"
#include "goodness_of_fit/fit_terms.hpp"
#include "goodness_of_fit/merged_state_search.hpp"
#include "goodness_of_fit/oracle.hpp"
#include "kernel/tolerance.hpp"

namespace {

using namespace tarvik;
using Vector = std::vector<double>;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

Vector ratios(const Vector& r) {
  const double total = std::accumulate(r.begin(), r.end(), 0.0);
  Vector p;
  for (double x : r) p.push_back(x / total);
  return p;
}

// Every vector whose statistic reaches the observed one, less the tolerance,
// with n! / prod x_i! prod p_i^x_i built up trial by trial in long double:
// no logarithm, no cancellation, some 1e-18 of rounding.
double enumerated_p(const Vector& observed, const Vector& p) {
  const double reach = gof::chisq_statistic(observed, p) - kernel::statistic_tolerance();
  const int n = static_cast<int>(std::accumulate(observed.begin(), observed.end(), 0.0));
  long double sum = 0;
  tarvik::testing::each_vector(observed.size(), n, [&](const Vector& v) {
    if (gof::chisq_statistic(v, p) < reach) return;
    long double probability = 1;
    int placed = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
      for (int c = 1; c <= static_cast<int>(v[i]); ++c) {
        probability *= static_cast<long double>(++placed) / c * p[i];
      }
    }
    sum += probability;
  });
  return static_cast<double>(sum);
}

struct Case {
  Vector observed, proportions;
};

const Case kCases[] = {
    {{0, 3, 7}, {0.2, 0.3, 0.5}},
    {{7, 3, 0}, {0.5, 0.3, 0.2}},
    {{4}, {1}},
    {{10, 20, 30}, {1.0 / 6, 1.0 / 3, 0.5}},
    {{5, 0, 5}, {0.5, 0.3, 0.2}},
    {{0, 0, 9, 0}, {0.4, 0.3, 0.2, 0.1}},
    {{0, 12}, {0.7, 0.3}},
    {{1, 0, 0, 0, 0, 0}, ratios({1, 1, 1, 1, 1, 1})},
    {{3, 1, 0, 8}, {0.3, 0.1, 0.3, 0.3}},
    {{2, 5, 3}, ratios({1, 2, 3})},
    {{4, 1, 0, 2, 3}, {0.05, 0.15, 0.2, 0.25, 0.35}},
    {{9, 2, 6, 5, 3, 5}, {0.07, 0.11, 0.13, 0.17, 0.23, 0.29}},
    {{1, 7, 0, 2, 9, 4, 6}, ratios({1, 1, 1, 1, 2, 2, 2})},
    {{6, 2, 3, 0, 5, 4, 1}, ratios({1, 1, 1, 1, 1, 1, 1})},
    {{0, 40}, {0.999, 0.001}},  // tiny p: the vertex alone
    {{60, 2, 1}, ratios({1, 1, 1})},
    {{3, 1, 4, 1, 5}, ratios({1, std::sqrt(2.0), std::sqrt(3.0), 2, std::sqrt(5.0)})},
};

TEST(SaddlePointSearch, BothSearchesMatchTheEnumerationToTwelveDigits) {
  frame::Budget budget(kInfinity, std::uint64_t{1} << 30);
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.observed) + " against " +
                 ::testing::PrintToString(c.proportions));
    const double exact = enumerated_p(c.observed, c.proportions);
    const gof::FitProblem problem =
        gof::fit_problem(c.observed, c.proportions, gof::Probabilities::saddle_point);
    const gof::FitOutcome reference = gof::depth_first_search(problem, budget);
    ASSERT_TRUE(reference.ending.complete());
    EXPECT_NEAR(reference.p_value, exact, 1e-12 * exact);
    for (double tail_share : {0.0, 16.0, kInfinity}) {
      gof::MergeOptions options;
      options.tail_share = tail_share;
      const gof::FitOutcome fast = gof::merged_state_search(problem, budget, options);
      ASSERT_TRUE(fast.ending.complete());
      ASSERT_EQ(fast.declined, gof::Declined::no);
      EXPECT_EQ(fast.subtrees, reference.subtrees);
      EXPECT_NEAR(fast.p_value, exact, 1e-12 * exact);
    }
  }
}

// Twelve million subtrees and vectors summed one by one: a plain sum drifts
// by 1e-11 relative; the search carries its rounding. The reference is
// goodness_of_fit_references.py's, beside the native call's tests.
TEST(SaddlePointSearch, DepthFirstSumsMillionsOfTermsToFifteenDigits) {
  const Vector observed = {2, 4, 1, 6, 3, 5, 8, 1, 3, 4}, tenths(10, 0.1);
  frame::Budget budget(kInfinity, std::uint64_t{1} << 30);
  const gof::FitOutcome fit = gof::depth_first_search(
      gof::fit_problem(observed, tenths, gof::Probabilities::saddle_point), budget);
  ASSERT_TRUE(fit.ending.complete());
  const double reference = 2.2933619736872262813051177007595008e-1;
  EXPECT_NEAR(fit.p_value, reference, 1e-14 * reference);
}

// Equal proportions over 10,000 categories and three trials: the vectors
// reaching (2, 1, 0, ...) are those of the patterns (2, 1) and (3), of
// probability 3 (k - 1) / k^2 and 1 / k^2.
TEST(SaddlePointSearch, TenThousandCategories) {
  constexpr std::size_t k = 10000;
  const Vector equal(k, 1.0 / k);
  Vector observed(k, 0.0);
  const double kk = static_cast<double>(k);
  const struct {
    Vector head;
    double p;
  } cases[] = {
      {{2, 1}, (3 * kk - 2) / (kk * kk)},
      {{3}, 1 / (kk * kk)},
      {{1, 1, 1}, 1},
  };
  frame::Budget budget(kInfinity, std::uint64_t{1} << 30);
  for (const auto& c : cases) {
    std::fill(observed.begin(), observed.end(), 0.0);
    std::copy(c.head.begin(), c.head.end(), observed.begin());
    const gof::ExactFit fit = gof::chisq_exact(observed, equal, budget, gof::FitMethod::merged_states,
                                               gof::Probabilities::saddle_point);
    ASSERT_TRUE(fit.ending.complete());
    EXPECT_NEAR(fit.p_value, c.p, 1e-12 * c.p) << ::testing::PrintToString(c.head);
  }
}

// ln of C(r, m) q^m (1 - q)^(r - m) in long double: log-factorials of a few
// 1e4 in magnitude, rounded to some 1e-15.
long double reference_log(std::int64_t r, std::int64_t m, double q) {
  int sign = 0;
  const auto lr = static_cast<long double>(r), lm = static_cast<long double>(m);
  return lgammal_r(lr + 1, &sign) - lgammal_r(lm + 1, &sign) - lgammal_r(lr - lm + 1, &sign) +
         lm * std::log(static_cast<long double>(q)) +
         (lr - lm) * std::log1p(-static_cast<long double>(q));
}

// Every factor, walked or evaluated in full, along rows and diagonals,
// within 2e-13 of the reference (relative, beyond what its evaluation in
// full rounds to), far from the mode too.
TEST(FactorWalk, AgreesWithALongDoubleReference) {
  for (const Vector& p : {ratios({1, 2, 3}), ratios({0.001, 1, 1000}), ratios({1, 1})}) {
    gof::FitProblem problem;
    problem.p = p;
    problem.n = 3000;
    problem.probabilities = gof::Probabilities::saddle_point;
    const gof::FitTerms terms(problem);
    for (std::size_t j = 0; j + 1 < p.size(); ++j) {
      for (std::int64_t fixed : {0, 1, 17, 400, 2999}) {
        for (const auto line : {gof::FactorWalk::Line::row, gof::FactorWalk::Line::diagonal}) {
          const bool row = line == gof::FactorWalk::Line::row;
          const std::int64_t last = row ? fixed : problem.n - fixed;
          // Every count, and then every seventh (walks that skip).
          for (std::int64_t step : {1, 7}) {
            gof::FactorWalk walk(terms, j, line, fixed);
            for (std::int64_t m = 0; m <= last; m += step) {
              const std::int64_t r = row ? fixed : fixed + m;
              const long double log = reference_log(r, m, terms.share(j));
              const double walked = walk.at(m);
              if (log < -640) continue;
              const double reference = static_cast<double>(std::exp(log));
              // Beyond the rounding of a log of its size, the deviance of a
              // count far from its mean rounds x log(x / mean) to some x ulps.
              const double tolerance =
                  (2e-13 + 1e-15 * std::fabs(static_cast<double>(log)) + 2e-16 * static_cast<double>(r)) *
                  reference;
              ASSERT_NEAR(walked, reference, tolerance) << "j " << j << " r " << r << " m " << m;
              ASSERT_NEAR(std::exp(terms.log_factor(j, r, m)), reference, tolerance);
            }
          }
        }
      }
    }
  }
}

}  // namespace
