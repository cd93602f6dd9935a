// The native engines of the two-sample test: the pooled runs and their
// keys against std::sort and a tally of the values; the exact walk against
// an enumeration of every split of small tied pools, for every alternative;
// the Monte Carlo split against the same enumeration; how both end on the
// memory ceiling and the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "frame/budget.hpp"
#include "kernel/generators.hpp"
#include "smirnov/ascending_keys.hpp"
#include "smirnov/ks_exact.hpp"
#include "smirnov/pooled_runs.hpp"
#include "smirnov/psmirnov.hpp"
#include "smirnov/split_draw.hpp"

namespace {

using namespace tarvik;
using smirnov::Side;

constexpr Side kSides[] = {Side::two_sided, Side::greater, Side::less};
const double kTolerance = std::sqrt(2.23e-16);

// D from the two distribution functions at every pooled value, as a
// maximum of doubles.
double direct_statistic(const std::vector<double>& x, const std::vector<double>& y, Side side) {
  std::vector<double> pooled = x;
  pooled.insert(pooled.end(), y.begin(), y.end());
  double best = 0;
  for (double t : pooled) {
    const auto below = [t](const std::vector<double>& v) {
      return static_cast<double>(std::count_if(v.begin(), v.end(), [t](double u) { return u <= t; })) /
             static_cast<double>(v.size());
    };
    const double f = below(x), g = below(y);
    best = std::max(best, side == Side::greater ? f - g : side == Side::less ? g - f : std::fabs(f - g));
  }
  return best;
}

// The share of the C(N, nx) splits of the pool whose D reaches the observed
// one less the tolerance, by listing them all.
double enumerated_pvalue(const std::vector<double>& x, const std::vector<double>& y, Side side) {
  std::vector<double> pooled = x;
  pooled.insert(pooled.end(), y.begin(), y.end());
  const double observed = direct_statistic(x, y, side);
  const std::size_t n = pooled.size();
  double splits = 0, reached = 0;
  for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
    if (static_cast<std::size_t>(__builtin_popcount(mask)) != x.size()) continue;
    std::vector<double> a, b;
    for (std::size_t i = 0; i < n; ++i) ((mask >> i) & 1u ? a : b).push_back(pooled[i]);
    splits += 1;
    if (direct_statistic(a, b, side) >= observed - kTolerance) reached += 1;
  }
  return reached / splits;
}

struct Samples {
  std::vector<double> x, y;
};

// Small samples, often tied across and within, from a fixed sequence.
std::vector<Samples> small_samples() {
  std::vector<Samples> out;
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFFu;
  };
  for (int round = 0; round < 120; ++round) {
    Samples s;
    const auto nx = 1 + next() % 8, ny = 1 + next() % 8;
    const auto levels = 1 + next() % 12;
    for (std::uint32_t k = 0; k < nx; ++k) s.x.push_back(next() % levels);
    for (std::uint32_t k = 0; k < ny; ++k) s.y.push_back(next() % levels + (round % 3) * 0.5);
    out.push_back(s);
  }
  out.push_back({{1, 2}, {3, 4}});
  out.push_back({{5, 5, 5}, {5, 5}});      // one run
  out.push_back({{1, 2, 3, 4, 5, 6, 7, 8}, {0.5}});
  return out;
}

frame::Budget unlimited() { return frame::Budget(INFINITY, frame::kWorkingMemoryCeiling); }

double exact_pvalue(const smirnov::PooledRuns& runs, Side side) {
  frame::Budget budget = unlimited();
  const smirnov::Reach reach = smirnov::reach(runs.observed, runs.nx, runs.ny, side);
  const smirnov::KsOutcome outcome = smirnov::ks_exact(smirnov::exact_problem(runs, reach), budget);
  EXPECT_TRUE(outcome.ending.complete());
  return outcome.pvalue;
}

TEST(KsExact, MatchesTheEnumerationOfEverySplit) {
  for (const Samples& s : small_samples()) {
    const smirnov::PooledRuns runs = smirnov::pool_runs(s.x, s.y);
    const smirnov::Excursions& observed = runs.observed;
    for (Side side : kSides) {
      const double expected = enumerated_pvalue(s.x, s.y, side);
      EXPECT_NEAR(exact_pvalue(runs, side), expected, 1e-14 * expected)
          << s.x.size() << " x " << s.y.size() << ", side " << static_cast<int>(side);
      EXPECT_EQ(smirnov::statistic(observed, side), direct_statistic(s.x, s.y, side));
    }
  }
}

TEST(KsExact, TheToleranceCountsSplitsJustShortOfTheStatistic) {
  // At 10^4 x 10^4 a step of D is 1e-8, below the tolerance: the splits one
  // step short of the observed D reach it, those two steps short do not.
  EXPECT_EQ(smirnov::tolerance_steps(10000, 10000), 1);
  EXPECT_EQ(smirnov::tolerance_steps(100, 100), 0);
  smirnov::Excursions observed;
  observed.above = 500;
  observed.below = 20;
  const smirnov::Reach two = smirnov::reach(observed, 10000, 10000, Side::two_sided);
  EXPECT_EQ(two.above, 499);
  EXPECT_EQ(two.below, 499);
  const smirnov::Reach less = smirnov::reach(observed, 10000, 10000, Side::less);
  EXPECT_EQ(less.below, 19);
  EXPECT_GT(less.above, std::int64_t{10000} * 10000);
}

TEST(KsExact, RescalesWhenNearlyEverySplitHasReachedTheStatistic) {
  // n x n, D = 4 / n two-sided: a split stays below D only while
  // |i - j| < 4, which about e^(-0.076 N) of them do, far below the 2^-64
  // at which the rows are rescaled; p is 1 to its last digit. With ties
  // (every value twice) and without.
  for (int copies : {1, 2}) {
    const std::size_t n = 1000;
    std::vector<double> x(n), y(n);
    for (std::size_t k = 0; k < n; ++k) {
      x[k] = static_cast<double>(4 * (k / copies));
      y[k] = static_cast<double>(4 * (k / copies) + 1);
    }
    smirnov::PooledRuns runs = smirnov::pool_runs(x, y);
    EXPECT_EQ(runs.tied(), copies > 1);
    runs.observed = smirnov::Excursions{};
    runs.observed.above = 4 * static_cast<std::int64_t>(n);
    const double p = exact_pvalue(runs, Side::two_sided);
    EXPECT_LE(p, 1.0);
    EXPECT_GT(p, 1 - 1e-15) << copies;
    if (copies == 1) {  // as 1 - P(D < d) of the legacy walk has it
      EXPECT_EQ(1 - smirnov::psmirnov2x(4.0 / n, n, n), 1.0);
    }
  }
}

TEST(KsExact, EndsAtTheMemoryCeilingBeforeAllocating) {
  std::vector<double> x(3000), y(4000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(2 * i);
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(2 * i + 1);
  const smirnov::PooledRuns runs = smirnov::pool_runs(x, y);
  const smirnov::KsExactProblem problem = smirnov::exact_problem(
      runs, smirnov::reach(runs.observed, runs.nx, runs.ny, Side::greater));
  // One-sided: rows as wide as the smaller sample.
  EXPECT_EQ(smirnov::ks_exact_bytes(problem), 2 * (3001 + 3) * sizeof(double));
  frame::Budget budget(INFINITY, 1000);
  const smirnov::KsOutcome outcome = smirnov::ks_exact(problem, budget);
  EXPECT_EQ(outcome.ending.end, frame::End::memory_ceiling);
  EXPECT_EQ(outcome.ending.needed_bytes, smirnov::ks_exact_bytes(problem));
  EXPECT_TRUE(std::isnan(outcome.pvalue));
}

TEST(KsExact, StopsOnTheClock) {
  std::vector<double> x(20000), y(20000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(2 * i);
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(2 * i + 1);
  const smirnov::PooledRuns runs = smirnov::pool_runs(x, y);
  smirnov::Excursions observed;
  observed.below = 100;  // nearly every split reaches it, yet the walk goes on to the end
  const smirnov::KsExactProblem problem =
      smirnov::exact_problem(runs, smirnov::reach(observed, runs.nx, runs.ny, Side::less));
  frame::Budget budget(0.005, frame::kWorkingMemoryCeiling);
  const smirnov::KsOutcome outcome = smirnov::ks_exact(problem, budget);
  EXPECT_EQ(outcome.ending.end, frame::End::time_limit);
  EXPECT_GT(outcome.ending.elapsed, 0.005);
  EXPECT_LT(outcome.ending.elapsed, 1.0);
}

// --- The pooled runs ---------------------------------------------------------

// Values of every kind a sample may hold: both signs, both zeros, the
// smallest and largest magnitudes, and ties.
std::vector<double> awkward_values(std::size_t n, std::uint64_t seed, int levels) {
  std::mt19937_64 g(seed);
  const double specials[] = {0.0, -0.0, 5e-324, -5e-324, 2.2250738585072014e-308,
                             1.7976931348623157e308, -1.7976931348623157e308, 1.0, -1.0};
  std::vector<double> v(n);
  for (double& x : v) {
    const std::uint64_t r = g();
    if (levels > 0) {
      x = static_cast<double>(r % static_cast<std::uint64_t>(levels)) - levels / 2;
    } else if (r % 16 == 0) {
      x = specials[(r >> 8) % std::size(specials)];
    } else {
      x = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(g),
                     static_cast<int>((r >> 8) % 200) - 100);
    }
  }
  return v;
}

TEST(PooledRuns, KeysFollowTheOrderOfTheValues) {
  // Both sides of the size from which samples are sorted by their digits.
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, smirnov::kDigitSortFrom - 1,
                        smirnov::kDigitSortFrom, std::size_t{30001}}) {
    for (int levels : {0, 3, 1000}) {
      const std::vector<double> values = awkward_values(n, n + 17, levels);
      std::vector<std::uint64_t> keys(n), scratch(n);
      smirnov::ascending_keys(values, keys.data(), scratch.data());
      std::vector<double> sorted = values;
      std::sort(sorted.begin(), sorted.end());
      for (std::size_t k = 0; k < n; ++k) {
        ASSERT_EQ(keys[k], smirnov::ascending_key(sorted[k])) << n << " values, at " << k;
        if (k > 0) {
          ASSERT_EQ(keys[k - 1] < keys[k], sorted[k - 1] < sorted[k]) << n << " values, at " << k;
        }
      }
    }
  }
  EXPECT_EQ(smirnov::ascending_key(-0.0), smirnov::ascending_key(0.0));
}

TEST(PooledRuns, RunsAndExcursionsFollowATallyOfTheValues) {
  struct Case {
    std::size_t nx, ny;
    int levels;  // this many distinct values, or any (and a few ties)
  };
  const Case cases[] = {{5, 9, 0}, {300, 200, 7}, {3000, 2500, 0}, {2048, 40, 0},
                        {4000, 5000, 300}, {10, 9000, 0}, {6000, 6000, 2}};
  for (const Case& c : cases) {
    const std::vector<double> x = awkward_values(c.nx, c.nx, c.levels);
    const std::vector<double> y = awkward_values(c.ny, c.ny + 1, c.levels);
    // Per distinct value (-0 and +0 are one), its values from x and from y.
    std::map<double, std::pair<std::int64_t, std::int64_t>> tally;
    for (double v : x) ++tally[v].first;
    for (double v : y) ++tally[v].second;
    const auto nx = static_cast<std::int64_t>(c.nx), ny = static_cast<std::int64_t>(c.ny);
    // Per end of a run: its size, g and F - G as a double.
    std::vector<std::int32_t> sizes;
    std::vector<std::int64_t> g;
    std::vector<double> f_minus_g;
    std::int64_t i = 0, j = 0;
    for (const auto& [value, counts] : tally) {
      sizes.push_back(static_cast<std::int32_t>(counts.first + counts.second));
      i += counts.first;
      j += counts.second;
      g.push_back(i * ny - j * nx);
      f_minus_g.push_back(static_cast<double>(i) / static_cast<double>(nx) -
                          static_cast<double>(j) / static_cast<double>(ny));
    }
    // The largest g and -g, each with the largest double among the ends
    // that attain it.
    smirnov::Excursions expected;
    expected.above = std::max<std::int64_t>(0, *std::max_element(g.begin(), g.end()));
    expected.below = std::max<std::int64_t>(0, -*std::min_element(g.begin(), g.end()));
    for (std::size_t end = 0; end < g.size(); ++end) {
      if (g[end] == expected.above) expected.greater = std::max(expected.greater, f_minus_g[end]);
      if (-g[end] == expected.below) expected.less = std::max(expected.less, -f_minus_g[end]);
    }
    const smirnov::PooledRuns runs = smirnov::pool_runs(x, y);
    EXPECT_EQ(runs.sizes, sizes) << c.nx << " x " << c.ny;
    EXPECT_EQ(runs.longest, *std::max_element(sizes.begin(), sizes.end()));
    EXPECT_EQ(runs.observed.above, expected.above);
    EXPECT_EQ(runs.observed.below, expected.below);
    EXPECT_EQ(runs.observed.greater, expected.greater);
    EXPECT_EQ(runs.observed.less, expected.less);
    EXPECT_EQ(runs.tied(), sizes.size() < c.nx + c.ny);
  }
}

// --- The Monte Carlo split ---------------------------------------------------

TEST(SplitDraw, ReachesAsOftenAsTheEnumerationSays) {
  // A tied pool with nx > ny, so that the draw picks the y's.
  const Samples s{{0, 1, 1, 2, 3, 3, 3, 5, 6}, {1, 3, 4, 4, 7}};
  const smirnov::PooledRuns runs = smirnov::pool_runs(s.x, s.y);
  const smirnov::Excursions& observed = runs.observed;
  smirnov::SplitDraw split(runs);
  kernel::Generators g;
  g.mt.initialise(99);
  frame::Budget budget = unlimited();
  constexpr int kDraws = 40000;
  std::map<Side, int> reached;
  for (int d = 0; d < kDraws; ++d) {
    std::int64_t above = -1, below = -1;
    ASSERT_TRUE(split.draw(g, budget, above, below));
    for (Side side : kSides) {
      const smirnov::Reach r = smirnov::reach(observed, runs.nx, runs.ny, side);
      reached[side] += above >= r.above || below >= r.below;
    }
  }
  for (Side side : kSides) {
    const double p = enumerated_pvalue(s.x, s.y, side);
    const double sigma = std::sqrt(p * (1 - p) / kDraws);
    EXPECT_NEAR(reached[side] / static_cast<double>(kDraws), p, 4.5 * sigma + 1e-12)
        << static_cast<int>(side);
  }
}

// The next draw of `used` from a seed is the first draw of a fresh split.
void expect_as_fresh(smirnov::SplitDraw& used, const smirnov::PooledRuns& runs) {
  smirnov::SplitDraw fresh(runs);
  frame::Budget budget = unlimited();
  kernel::Generators g;
  std::int64_t a = 0, b = 0, a1 = 0, b1 = 0;
  g.mt.initialise(6);
  used.draw(g, budget, a, b);
  g.mt.initialise(6);
  fresh.draw(g, budget, a1, b1);
  EXPECT_EQ(a, a1);
  EXPECT_EQ(b, b1);
}

TEST(SplitDraw, EachDrawDependsOnlyOnTheGenerator) {
  std::vector<double> x(70), y(50);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i % 9);
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(i % 7) + 0.5;
  const smirnov::PooledRuns runs = smirnov::pool_runs(x, y);
  smirnov::SplitDraw split(runs);
  frame::Budget budget = unlimited();
  kernel::Generators g;
  g.mt.initialise(5);
  std::int64_t a = 0, b = 0;
  for (int d = 0; d < 10; ++d) split.draw(g, budget, a, b);  // a history
  expect_as_fresh(split, runs);
}

TEST(SplitDraw, AStoppedBudgetStopsTheDrawAndLeavesThePool) {
  std::vector<double> x(200000), y(200000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i);
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(i) + 0.5;
  const smirnov::PooledRuns runs = smirnov::pool_runs(x, y);
  smirnov::SplitDraw split(runs);
  kernel::Generators g;
  g.mt.initialise(1);
  frame::Budget stopped(-1.0, frame::kWorkingMemoryCeiling);
  std::int64_t above = 0, below = 0;
  EXPECT_FALSE(split.draw(g, stopped, above, below));
  expect_as_fresh(split, runs);
}

}  // namespace
