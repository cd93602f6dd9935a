// The native face's draws against the distributions they stand for: binomial
// deviates in every regime of the sampler, and whole multinomial vectors,
// each by a chi-square test of many draws from a fixed seed (so a test that
// passes once passes always) against probabilities from Boost.Math or by
// hand.
#include "goodness_of_fit/binomial_draw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/chi_squared.hpp>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "goodness_of_fit/chisq_mc.hpp"
#include "kernel/generators.hpp"

namespace {

using namespace tarvik;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Pearson's statistic of observed counts against expected ones, bins of
// expected count below 5 pooled with the next; true when it stays below the
// 0.999 quantile of its chi-square distribution.
bool fits(const std::vector<double>& observed, const std::vector<double>& expected) {
  std::vector<double> o, e;
  double o_run = 0, e_run = 0;
  for (std::size_t i = 0; i < observed.size(); ++i) {
    o_run += observed[i];
    e_run += expected[i];
    if (e_run >= 5) {
      o.push_back(o_run);
      e.push_back(e_run);
      o_run = e_run = 0;
    }
  }
  if (e_run > 0 && !e.empty()) {
    o.back() += o_run;
    e.back() += e_run;
  }
  double x2 = 0;
  for (std::size_t i = 0; i < o.size(); ++i) x2 += (o[i] - e[i]) * (o[i] - e[i]) / e[i];
  if (o.size() < 2) return x2 == 0;
  const boost::math::chi_squared chi(static_cast<double>(o.size() - 1));
  const double critical = boost::math::quantile(chi, 0.999);
  EXPECT_LT(x2, critical) << o.size() << " bins";
  return x2 < critical;
}

TEST(BinomialDraw, FollowsTheBinomialDistributionInEveryRegime) {
  const struct {
    std::int64_t n;
    double p;
  } cases[] = {
      {1, 0.3},            // searched from 0
      {12, 0.35},
      {1000, 0.01},
      {1000000000, 1e-8},  // a mean of 10 over 10^9 trials
      {25, 0.8},           // the other outcome counted, from 0
      {100000, 0.9999},
      {60, 0.5},           // from the mode
      {1000, 0.3},
      {1000000, 0.5},
      {2147483647, 1.0 / 3},
      {3000000, 0.97},     // the other outcome, from the mode
  };
  constexpr int kDraws = 10000;
  constexpr int kBins = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "n = " << c.n << ", p = " << c.p);
    const boost::math::binomial exact(static_cast<double>(c.n), c.p);
    // Cut points of about equal probability: the least x with F(x) >= i / kBins.
    std::vector<std::int64_t> cuts;
    for (int i = 1; i < kBins; ++i) {
      std::int64_t lo = 0, hi = c.n;
      while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (boost::math::cdf(exact, static_cast<double>(mid)) >= static_cast<double>(i) / kBins) {
          hi = mid;
        } else {
          lo = mid + 1;
        }
      }
      if (cuts.empty() || cuts.back() != lo) cuts.push_back(lo);
    }
    if (cuts.back() != c.n) cuts.push_back(c.n);
    std::vector<double> expected(cuts.size()), observed(cuts.size(), 0.0);
    double below = 0;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
      const double at = boost::math::cdf(exact, static_cast<double>(cuts[i]));
      expected[i] = (at - below) * kDraws;
      below = at;
    }
    kernel::Generators g;
    g.mt.initialise(20240601);
    frame::Budget budget(kInfinity, 1 << 20);
    for (int d = 0; d < kDraws; ++d) {
      const std::int64_t x = gof::binomial_draw(g, c.n, c.p, 1 - c.p, budget);
      ASSERT_GE(x, 0);
      ASSERT_LE(x, c.n);
      observed[static_cast<std::size_t>(std::lower_bound(cuts.begin(), cuts.end(), x) - cuts.begin())] += 1;
    }
    EXPECT_TRUE(fits(observed, expected));
  }
}

TEST(BinomialDraw, DegenerateCases) {
  kernel::Generators g;
  g.mt.initialise(1);
  frame::Budget budget(kInfinity, 1 << 20);
  EXPECT_EQ(gof::binomial_draw(g, 0, 0.5, 0.5, budget), 0);
  EXPECT_EQ(gof::binomial_draw(g, 17, 0, 1, budget), 0);
  EXPECT_EQ(gof::binomial_draw(g, 17, 1, 0, budget), 17);
  // A share within an ulp of 1 still leaves the other outcome its chance.
  std::int64_t rest = 0;
  for (int d = 0; d < 100; ++d) rest += 1000 - gof::binomial_draw(g, 1000, 1 - 0x1p-52, 0x1p-52, budget);
  EXPECT_LE(rest, 1);
}

// Vectors of 7 trials over three categories: each of the 36 drawn about as
// often as its multinomial probability, 7! / (a! b! c!) 0.2^a 0.3^b 0.5^c.
TEST(FitDraw, DrawsTheMultinomialDistribution) {
  const std::vector<double> observed = {3, 1, 3}, p = {0.2, 0.3, 0.5};
  gof::FitDraw draw(observed, p);
  constexpr int kDraws = 50000;
  std::map<std::vector<double>, double> seen;
  kernel::Generators g;
  g.mt.initialise(77);
  frame::Budget budget(kInfinity, 1 << 20);
  for (int d = 0; d < kDraws; ++d) {
    draw(g, budget);
    const std::span<const double> v = draw.sample();
    ASSERT_EQ(v[0] + v[1] + v[2], 7);
    seen[std::vector<double>(v.begin(), v.end())] += 1;
  }
  std::vector<double> counted, expected;
  for (int a = 0; a <= 7; ++a) {
    for (int b = 0; a + b <= 7; ++b) {
      const int c = 7 - a - b;
      const double prob = 5040.0 / (std::tgamma(a + 1) * std::tgamma(b + 1) * std::tgamma(c + 1)) *
                          std::pow(0.2, a) * std::pow(0.3, b) * std::pow(0.5, c);
      expected.push_back(prob * kDraws);
      counted.push_back(seen[{static_cast<double>(a), static_cast<double>(b), static_cast<double>(c)}]);
    }
  }
  EXPECT_TRUE(fits(counted, expected));
}

int cancel(void* calls, double) {
  ++*static_cast<int*>(calls);
  return 1;
}

// One deviate of 9 x 10^15 trials walks some 10^8 steps from its mode: the
// budget is read within it, so the caller's callback can stop the draw.
TEST(FitDraw, StopsWithinADraw) {
  const std::vector<double> observed = {4.5e15, 4.5e15}, p = {0.5, 0.5};
  gof::FitDraw draw(observed, p);
  int calls = 0;
  frame::Budget budget(kInfinity, 1 << 20, cancel, &calls);
  kernel::Generators g;
  g.mt.initialise(3);
  EXPECT_FALSE(draw(g, budget));
  EXPECT_EQ(budget.end(), frame::End::cancelled);
  EXPECT_EQ(calls, 1);
}

}  // namespace
