#include "goodness_of_fit/merged_state_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <regex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frame/clock.hpp"
#include "frame/state.hpp"
#include "goodness_of_fit/chisq_exact.hpp"
#include "goodness_of_fit/depth_first_search.hpp"
#include "goodness_of_fit/least_double.hpp"
#include "goodness_of_fit/oracle.hpp"
#include "support/library.hpp"
#include "support/stack.hpp"
#include "tarvik.h"

namespace {

using namespace tarvik;
using Vector = std::vector<double>;

Vector equal(std::size_t k) { return Vector(k, 1.0 / static_cast<double>(k)); }

// Proportions in the ratios given, scaled to sum 1.
Vector ratios(const Vector& r) {
  double total = 0;
  for (double x : r) total += x;
  Vector p;
  for (double x : r) p.push_back(x / total);
  return p;
}

// Benford's first-digit law over the digits 1..k (scaled to sum 1 when k < 9).
Vector benford(std::size_t k) {
  Vector r;
  for (std::size_t d = 1; d <= k; ++d) r.push_back(std::log10(1.0 + 1.0 / static_cast<double>(d)));
  return ratios(r);
}

struct Case {
  Vector observed, proportions;
};

// Answered: neither stopped nor handed to the depth-first search.
bool completed(const gof::FitOutcome& o) {
  return o.ending.complete() && o.declined == gof::Declined::no;
}

class MergedStateSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    tarvik::testing::reset_library();
    budget_.start();
  }

  gof::FitOutcome merged(const Case& c, const gof::MergeOptions& options = {},
                         gof::MergeWork* work = nullptr) {
    return gof::merged_state_search(gof::fit_problem(c.observed, c.proportions), budget_, options,
                                    work);
  }
  gof::FitOutcome depth_first(const Case& c) {
    return gof::depth_first_search(gof::fit_problem(c.observed, c.proportions), budget_);
  }

  double record_[2] = {60, 0};
  frame::Budget budget_{record_};
};

// Within 1e-9 of the reference, relative, or 1e-12 absolute near 1.
void expect_same_p(double p, double reference) {
  EXPECT_NEAR(p, reference, std::max(1e-9 * std::fabs(reference), 1e-12));
}

// Small and medium cases: equal, tied and distinct proportions, zero counts,
// proportions not summing to 1, fractional counts, in any order.
const Case kCases[] = {
    {{0, 3, 7}, {0.2, 0.3, 0.5}},
    {{7, 3, 0}, {0.5, 0.3, 0.2}},
    {{4}, {0.5}},
    {{10, 20, 30}, {1.0 / 6, 1.0 / 3, 0.5}},
    {{5, 0, 5}, {0.5, 0.3, 0.2}},
    {{0, 0, 9, 0}, {0.4, 0.3, 0.2, 0.1}},
    {{0, 12}, {0.7, 0.3}},
    {{1, 0, 0, 0, 0, 0}, equal(6)},
    {{1, 4, 2, 5}, equal(4)},
    {{3, 1, 0, 8}, {0.3, 0.1, 0.3, 0.3}},
    {{2, 5, 3}, {1, 2, 3}},
    {{2.5, 3, 7.9}, {0.2, 0.3, 0.5}},
    {{-3, 5, 4}, {0.2, 0.3, 0.5}},
    {{1, 5}, {1e-320, 1}},  // an infinite statistic
    {{0, 5}, {1e-320, 1}},
    {{4, 1, 0, 2, 3}, {0.05, 0.15, 0.2, 0.25, 0.35}},
    {{9, 2, 6, 5, 3, 5}, {0.07, 0.11, 0.13, 0.17, 0.23, 0.29}},
    {{1, 7, 0, 2, 9, 4, 6}, {0.1, 0.1, 0.1, 0.1, 0.2, 0.2, 0.2}},
    {{6, 2, 3, 0, 5, 4, 1}, equal(7)},  // spreads over sevenths miss n
    {{11, 3, 5, 2, 4, 1, 2, 0, 2}, benford(9)},
    {{3, 0, 1, 7, 1, 6, 4, 3}, ratios({1, 1, 2, 2, 3, 3, 4, 4})},
    {{9, 17, 12, 8, 15}, equal(5)},
    {{2, 8, 5, 9, 1, 4, 6, 5}, equal(8)},
    {{8, 4, 10, 12, 9, 17}, {0.1, 0.1, 0.15, 0.15, 0.2, 0.3}},
    {{14, 3, 9, 2, 6, 1, 2, 3}, benford(8)},
};

TEST_F(MergedStateSearch, GivesTheDepthFirstAnswers) {
  int walked = 0, walked_below_root = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.observed) + " against " +
                 ::testing::PrintToString(c.proportions));
    const gof::FitOutcome reference = depth_first(c);
    ASSERT_TRUE(completed(reference));
    // By depths to the end, with the last categories walked from as early a
    // depth as can be, and from a depth further down.
    for (double tail_share : {0.0, 0.5, 2.0, 8.0, std::numeric_limits<double>::infinity()}) {
      for (double tolerance : {0x1p-40, 0.0}) {
        gof::MergeOptions options;
        options.tolerance = tolerance;
        options.tail_share = tail_share;
        gof::MergeWork work;
        const gof::FitOutcome fast = merged(c, options, &work);
        ASSERT_TRUE(completed(fast));
        EXPECT_EQ(fast.subtrees, reference.subtrees);
        expect_same_p(fast.p_value, reference.p_value);
        if (tail_share == 0) {
          EXPECT_FALSE(work.tails);
        }
        walked += work.tails;
        walked_below_root += work.tails && work.tail_depth > 0;
      }
    }
    if (c.observed.size() <= 6) {
      double n = 0;
      for (double o : c.observed) n += o;
      if (n <= 20)
        expect_same_p(merged(c).p_value, tarvik::testing::brute_force_p(c.observed, c.proportions));
    }
  }
  EXPECT_GT(walked, 30);
  EXPECT_GT(walked_below_root, 10);
}

// A depth that does not fit under the memory ceiling: the states of the
// depth above are settled by walking the rest, with the same answers.
TEST_F(MergedStateSearch, WalksTheRestWhenTheNextDepthDoesNotFit) {
  const Case c = {{14, 3, 9, 2, 6, 1, 2, 3}, benford(8)};
  const gof::FitOutcome reference = depth_first(c);
  int walked = 0;
  for (std::uint64_t ceiling = 1024; ceiling <= 1024 * 1024; ceiling *= 2) {
    gof::MergeOptions options;
    options.memory_ceiling = ceiling;
    options.tail_share = 1e-9;  // never chosen for its cost
    gof::MergeWork work;
    const gof::FitOutcome fast = merged(c, options, &work);
    if (fast.declined == gof::Declined::over_memory) continue;
    ASSERT_TRUE(completed(fast));
    EXPECT_EQ(fast.subtrees, reference.subtrees);
    expect_same_p(fast.p_value, reference.p_value);
    walked += work.tails;
  }
  EXPECT_GT(walked, 0);
}

TEST_F(MergedStateSearch, WorkedValues) {
  const struct {
    Case c;
    double subtrees, p_value;
  } cases[] = {
      {{{0, 3, 7}, {0.2, 0.3, 0.5}}, 6, 0.2585114},
      {{{7, 3, 0}, {0.5, 0.3, 0.2}}, 6, 0.2585114},
      {{{4}, {0.5}}, 0, 0.0625},
      {{{10, 20, 30}, {1.0 / 6, 1.0 / 3, 0.5}}, 1, 1},
      // Equal proportions, k = 8, n = 100: 4.8 s for the depth-first search.
      {{{9, 17, 12, 8, 15, 11, 18, 10}, equal(8)}, 10989386, 0.354318737121},
  };
  for (const auto& w : cases) {
    const gof::FitOutcome fast = merged(w.c);
    EXPECT_EQ(fast.subtrees, w.subtrees);
    EXPECT_NEAR(fast.p_value, w.p_value, 5e-8);
  }
}

// Merging statistics far wider than the default makes states straddle the
// tests; the search notices, runs again with equal statistics only, and
// answers as before.
TEST_F(MergedStateSearch, ARangeThatStraddlesATestRunsAgainUnmerged) {
  gof::MergeOptions wide;
  wide.tolerance = 0.05;
  wide.tolerance_cap = 1;
  int reruns = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.observed));
    gof::MergeWork work;
    const gof::FitOutcome fast = merged(c, wide, &work);
    const gof::FitOutcome reference = depth_first(c);
    ASSERT_TRUE(completed(fast));
    EXPECT_EQ(fast.subtrees, reference.subtrees);
    expect_same_p(fast.p_value, reference.p_value);
    reruns += work.exact_rerun;
  }
  EXPECT_GT(reruns, 0);
}

// A spread that misses n is settled by a bound on the recomputation; a bound
// too wide to settle anything makes the search decline, and the entry then
// answers by the depth-first search.
TEST_F(MergedStateSearch, DeclinesWhatItCannotSettle) {
  gof::MergeOptions blunt;
  blunt.respread_margin = 1e12;
  const Case sevenths = {{6, 2, 3, 0, 5, 4, 1}, equal(7)};
  EXPECT_EQ(merged(sevenths, blunt).declined, gof::Declined::undecidable);

  gof::MergeOptions tight;
  tight.memory_ceiling = 1024;
  EXPECT_EQ(merged(sevenths, tight).declined, gof::Declined::over_memory);

  // A zero, negative or NaN proportion, or no trials: the depth-first search
  // serves them, as the entry does.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case unsupported[] = {
      {{0, 5, 5}, {0, 0.5, 0.5}},   {{1, 5, 5}, {0, 0.5, 0.5}}, {{1, 5, 5}, {-0.1, 0.6, 0.5}},
      {{1, 5, 5}, {nan, 0.5, 0.5}}, {{0, 0}, {0.5, 0.5}},       {{0.4, 0.3}, {0.5, 0.5}},
      {{-3, 1}, {0.5, 0.5}},        {{5, 5}, {1e300, 1e300}},
  };
  for (const Case& c : unsupported) {
    SCOPED_TRACE(::testing::PrintToString(c.observed) + " against " +
                 ::testing::PrintToString(c.proportions));
    EXPECT_EQ(merged(c).declined, gof::Declined::unsupported);
    const gof::FitOutcome reference = depth_first(c);
    const gof::ExactFit fit = gof::chisq_exact(c.observed, c.proportions, budget_);
    EXPECT_EQ(fit.subtrees, reference.subtrees);
    EXPECT_EQ(std::isnan(fit.p_value), std::isnan(reference.p_value));
    if (!std::isnan(reference.p_value)) {
      EXPECT_EQ(fit.p_value, reference.p_value);
    }
  }
}

// Equal proportions by integers alone: with e = n/k, a vector's statistic is
// (k/n) sum c_i^2 - n, so every test of the depth-first search is a
// comparison of sums of squares (the lattice of statistics is far coarser
// than the tolerance). Counts are exact in 128 bits and probabilities summed
// in long double, from partial vectors merged by (trials placed, sum of
// squares): an oracle at sizes the depth-first search cannot reach.
struct LatticeTally {
  __extension__ typedef unsigned __int128 Count;
  Count subtrees = 0;
  long double p_value = 0;
};

LatticeTally equal_proportions_tally(const std::vector<long long>& observed) {
  const long long k = static_cast<long long>(observed.size());
  long long n = 0, q_obs = 0;
  for (long long o : observed) {
    n += o;
    q_obs += o * o;
  }
  std::vector<long double> factorial(static_cast<std::size_t>(n) + 1, 1);
  for (std::size_t i = 1; i < factorial.size(); ++i) {
    factorial[i] = factorial[i - 1] * static_cast<long double>(i);
  }
  const long double kk = static_cast<long double>(k);
  // Per depth: (trials placed, sum of squares) -> (partial vectors, sum of
  // 1 / prod c_i!), keyed by placed x (n^2 + 1) + squares.
  struct Merged {
    LatticeTally::Count count = 0;
    long double weight = 0;
  };
  const long long stride = n * n + 1;
  std::unordered_map<long long, Merged> depth = {{0, {1, 1}}};
  LatticeTally tally;
  for (long long j = 0; j < k; ++j) {
    std::unordered_map<long long, Merged> next;
    for (const auto& [key, value] : depth) {
      const long long placed = key / stride, squares = key % stride;
      const long long r = n - placed;
      const long double head = factorial[static_cast<std::size_t>(n)] * value.weight /
                               factorial[static_cast<std::size_t>(r)] /
                               std::pow(kk, static_cast<long double>(placed));
      if (j + 1 == k) {
        if (squares + r * r >= q_obs) {
          tally.p_value += head / std::pow(kk, static_cast<long double>(r));
        }
        continue;
      }
      if (squares + r * r < q_obs) continue;           // the vertex falls short
      if ((k - j) * (squares - q_obs) + r * r >= 0) {  // the even spread reaches it
        tally.subtrees += value.count;
        tally.p_value +=
            head * std::pow((kk - static_cast<long double>(j)) / kk, static_cast<long double>(r));
        continue;
      }
      for (long long m = 0; m <= r; ++m) {
        Merged& into = next[(placed + m) * stride + squares + m * m];
        into.count += value.count;
        into.weight += value.weight / factorial[static_cast<std::size_t>(m)];
      }
    }
    depth = std::move(next);
  }
  return tally;
}

TEST_F(MergedStateSearch, MatchesTheLatticeOfEqualProportionsAtFullSize) {
  const std::vector<std::vector<long long>> cases = {
      {9, 17, 12, 8, 15, 11, 18, 10},
      {1, 9, 5, 2, 8, 3, 10, 5, 4, 6, 2, 5},                          // k = 12, n = 60
      {1, 9, 5, 2, 8, 3, 10, 5, 4, 6, 2, 7, 5, 9, 3, 4, 6, 1, 5, 5},  // k = 20, n = 100
      {15, 28, 22, 25, 18, 20, 12},                                   // k = 7, n = 140
      {3, 0, 0, 1},
  };
  for (const auto& observed : cases) {
    SCOPED_TRACE(::testing::PrintToString(observed));
    const Vector o(observed.begin(), observed.end());
    const LatticeTally tally = equal_proportions_tally(observed);
    const gof::FitOutcome fast = merged({o, equal(o.size())});
    ASSERT_TRUE(completed(fast));
    const double exact = static_cast<double>(tally.subtrees);
    if (exact < 0x1p53) {
      EXPECT_EQ(fast.subtrees, exact);
    } else {
      EXPECT_NEAR(fast.subtrees, exact, 1e-12 * exact);
    }
    expect_same_p(fast.p_value, static_cast<double>(tally.p_value));
  }
}

TEST_F(MergedStateSearch, MergesWherePartialStatisticsCoincide) {
  // Equal proportions, k = 20, n = 100: some 10^17 partial vectors accepted
  // whole, from a few hundred thousand states.
  gof::MergeWork work;
  const Case c = {{1, 9, 5, 2, 8, 3, 10, 5, 4, 6, 2, 7, 5, 9, 3, 4, 6, 1, 5, 5}, equal(20)};
  const gof::FitOutcome fast = merged(c, {}, &work);
  EXPECT_GT(fast.subtrees, 1e17);
  EXPECT_LT(work.states, 1000000u);
  EXPECT_FALSE(work.exact_rerun);
}

TEST_F(MergedStateSearch, ServesAThousandCategories) {
  // Three trials in one of 1000 equally likely categories; the search runs
  // 1000 categories deep, on a host thread's stack.
  Vector observed(1000, 0.0);
  observed[0] = 3;
  const Case c = {observed, equal(1000)};
  gof::FitOutcome fast;
  tarvik::testing::run_on_stack(tarvik::testing::kHostStack, [&] { fast = merged(c); });
  ASSERT_TRUE(completed(fast));
  const gof::FitOutcome reference = depth_first(c);
  EXPECT_EQ(fast.subtrees, reference.subtrees);
  expect_same_p(fast.p_value, reference.p_value);
  const LatticeTally tally =
      equal_proportions_tally(std::vector<long long>(observed.begin(), observed.end()));
  EXPECT_EQ(fast.subtrees, static_cast<double>(tally.subtrees));
  expect_same_p(fast.p_value, static_cast<double>(tally.p_value));
}

TEST(LeastDouble, FindsWhereAMonotoneTestTurns) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::function<bool(double)> holds;
    double guess, step, least;
  } cases[] = {
      {[](double x) { return x >= 0.1; }, 0.1, 1e-17, 0.1},
      {[](double x) { return x >= 0.1; }, 7, 1e-3, 0.1},
      {[](double x) { return x >= 0.1; }, -3, 1e-17, 0.1},
      // 1 + 2^-53 ties to 1: only the next double above 2^-53 rounds up.
      {[](double x) { return 1.0 + x > 1.0; }, 0, 1e-20, std::nextafter(0x1p-53, 1.0)},
      // Doubles near 1e16 are 2 apart: 1e16 + x rounds up to 1e16 + 4 from
      // x = 3 on (the tie goes to the even neighbour), and only then does
      // adding 3 land above 1e16 + 4.
      {[](double x) { return (x + 1e16) + 3.0 > 1e16 + 4.0; }, 1, 1e-16, 3.0},
      {[](double x) { return x == inf; }, 1, 1, inf},
      {[](double) { return true; }, 5, 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gof::least_double_where(c.holds, c.guess, c.step), c.least);
  }
  EXPECT_TRUE(std::isnan(gof::least_double_where([](double) { return false; }, 1, 1)));
}

const std::regex kTimeOut("Maximum time of -?[0-9]+\\.[0-9]{6} seconds exceeded\\.  Job aborted\n");

TEST_F(MergedStateSearch, StopsWhenTheBudgetRunsOut) {
  record_[0] = -1;
  budget_ = frame::Budget(record_);
  budget_.start();
  const gof::FitOutcome none = merged(kCases[0]);
  EXPECT_EQ(none.ending.end, frame::End::time_limit);
  EXPECT_EQ(none.declined, gof::Declined::no);
  EXPECT_EQ(none.p_value, 0);
  EXPECT_EQ(frame::status_code(), 0) << "the engine leaves the status to the entry";

  // Distinct proportions over twelve categories: seconds of work, stopped
  // part way by a zero limit, through the entry.
  frame::clear_status();
  const Vector observed = {3, 7, 4, 6, 2, 5, 8, 4, 3, 6, 7, 5};
  const Vector p = ratios({1, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 2.0, 2.1});
  double record[2] = {0, 0};
  double results[3] = {-1, -1, -1};
  double status = 0;
  std::array<char, 1024> message{};
  const double k = 12;
  chisq_exact(observed.data(), p.data(), &k, results, record, &status, message.data());
  EXPECT_EQ(status, 7);
  EXPECT_TRUE(std::regex_match(std::string(message.data()), kTimeOut)) << message.data();
  EXPECT_GE(results[1], 0);
  EXPECT_LT(results[1], 1);
}

}  // namespace
