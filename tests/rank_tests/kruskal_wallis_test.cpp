#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "frame/counts.hpp"
#include "frame/clock.hpp"
#include "frame/state.hpp"
#include "kernel/generators.hpp"
#include "kernel/ranking.hpp"
#include "kernel/sampling.hpp"
#include "rank_tests/kruskal_wallis.hpp"
#include "rank_tests/kw_friedman_oracles.hpp"
#include "rank_tests/kw_friedman_outcome.hpp"
#include "support/library.hpp"
#include "support/stack.hpp"
#include "tarvik.h"

namespace {

using tarvik::frame::state;
using tarvik::frame::End;
using tarvik::rank_tests::TallyOutcome;
using tarvik::rank_tests::KwProblem;
using tarvik::testing::reset_library;
using tarvik::testing::kTolerance;
using tarvik::testing::Budget;
using tarvik::testing::expect_same_tallies;
using tarvik::testing::Outcome;
using namespace tarvik::testing::kw_oracle;

// --- Calls ---------------------------------------------------------------

std::vector<double> as_doubles(const std::vector<int>& v) { return {v.begin(), v.end()}; }

Outcome run_exact(const std::vector<double>& data, const std::vector<double>& sizes, double k,
                  double seconds = 60) {
  Outcome o;
  o.budget[0] = seconds;
  kw_exact(data.data(), sizes.data(), &k, nullptr, o.results.data(), o.budget.data(),
           &o.args.status, o.args.message.data());
  return o;
}

Outcome run_mc(const std::vector<double>& data, const std::vector<double>& sizes, double k,
               double draws, double seed, double seconds = 60) {
  Outcome o;
  o.budget[0] = seconds;
  kw_mc(data.data(), sizes.data(), &k, nullptr, o.results.data(), &draws, &seed, o.budget.data(),
        &o.args.status, o.args.message.data());
  return o;
}

struct Case {
  const char* name;
  std::vector<double> values;
  std::vector<int> sizes;
};

const Case kCases[] = {
    {"four distinct", {1, 2, 3, 4}, {2, 2}},
    {"two tie pairs", {1, 1, 2, 2}, {2, 2}},
    {"three groups", {3.1, 1.2, 5.5, 2.0, 4.4, 0.3, 6.6}, {3, 2, 2}},
    {"three groups tied", {1, 2, 2, 3, 3, 3, 4, 1}, {3, 3, 2}},
    {"unequal with ties", {7, 7, 1, 3, 9, 3, 3, 0, 7}, {4, 1, 4}},
    {"singletons", {5, 1, 4, 2, 3}, {1, 1, 1, 1, 1}},
    {"four groups", {2.5, -1, 8, 8, 0, 3, 4.5}, {2, 2, 1, 2}},
    {"empty middle group", {1, 2, 3, 4}, {2, 0, 2}},
    {"empty first and last groups", {4, 1, 3, 5, 2}, {0, 2, 3, 0}},
    {"one group", {5, 3, 1}, {3}},
    {"all tied", {2, 2, 2, 2, 2}, {2, 3}},
    {"no values", {}, {0, 0}},
};

TEST(KwExact, AgreesWithEnumeratingEveryAssignment) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    reset_library();
    const Exact e = enumerate(c.values, c.sizes);
    const Outcome o = run_exact(c.values, as_doubles(c.sizes), static_cast<double>(c.sizes.size()));
    EXPECT_EQ(o.args.status, 0);
    EXPECT_EQ(o.args.text(), "");
    EXPECT_DOUBLE_EQ(o.results[0], e.p);
    EXPECT_NEAR(o.results[1], e.h, 1e-12);
    EXPECT_EQ(state().accum_total, e.assignments);
    EXPECT_GE(o.budget[1], 0);
  }
}

TEST(KwExact, WorkedValues) {
  // Two groups of two: H = 2.4, 0.6, 0, 0, 0.6, 2.4 over the six assignments.
  Outcome o = run_exact({1, 2, 3, 4}, {2, 2}, 2);
  EXPECT_DOUBLE_EQ(o.results[0], 1.0 / 3);
  EXPECT_DOUBLE_EQ(o.results[1], 2.4);
  EXPECT_EQ(state().accum_extreme, 2);
  // Ties 1, 1, 2, 2: T = 12 of N^3 - N = 60, so H = 2.4 / 0.8.
  o = run_exact({1, 1, 2, 2}, {2, 2}, 2);
  EXPECT_DOUBLE_EQ(o.results[1], 3.0);
  EXPECT_DOUBLE_EQ(o.results[0], 1.0 / 3);
  // Counts are truncated: 2.9 groups of 2.7 are 2 groups of 2.
  o = run_exact({1, 2, 3, 4}, {2.7, 2.2}, 2.9);
  EXPECT_DOUBLE_EQ(o.results[1], 2.4);
}

TEST(KwExact, ManyPositionsDeepOnASmallStack) {
  // 1000 values, the first group of 999: the search is 999 positions deep
  // and holds 1000 positions per level.
  std::vector<double> values(1000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>((i * 37) % 101);
  const std::vector<int> sizes = {999, 1};
  Outcome o;
  tarvik::testing::run_on_stack(tarvik::testing::kHostStack,
                                [&] { o = run_exact(values, as_doubles(sizes), 2); });
  const Exact e = enumerate(values, sizes);
  EXPECT_EQ(o.args.status, 0) << o.args.text();
  EXPECT_DOUBLE_EQ(o.results[0], e.p);
  EXPECT_NEAR(o.results[1], e.h, 1e-12);
  EXPECT_EQ(state().accum_total, 1000);
}

// --- The two searches ---------------------------------------------------------

// A problem as the entry builds it, owning its storage.
struct Ranked {
  std::vector<double> ranks;
  std::vector<std::int32_t> sizes;
  std::vector<std::int32_t> ties;
  double observed = 0;

  Ranked(const std::vector<double>& values, const std::vector<int>& group_sizes)
      : ranks(values.size()), sizes(group_sizes.begin(), group_sizes.end()) {
    tarvik::kernel::mid_ranks(values, ranks);
    ties = tarvik::kernel::tie_counts(values);
    observed = tarvik::rank_tests::kw_statistic(ranks, sizes, ties);
  }
  KwProblem problem(double at) const { return {ranks, sizes, ties, at}; }
};

TallyOutcome enumerate_all(const KwProblem& p) {
  Budget b;
  return tarvik::rank_tests::kw_exact_enumerate(p, b.budget);
}
TallyOutcome by_rank_sums(const KwProblem& p, std::uint64_t ceiling = std::uint64_t{1} << 30) {
  Budget b(60, 0, ceiling);
  return tarvik::rank_tests::kw_exact_by_rank_sums(p, b.budget);
}

// Random groupings: one to five groups of up to four values (some empty),
// values from a few levels so that ties cross the groups.
std::vector<Case> random_cases() {
  std::vector<Case> cases;
  std::mt19937 rng(2024);
  for (int c = 0; c < 40; ++c) {
    Case x{"random", {}, {}};
    const int groups = 1 + static_cast<int>(rng() % 5);
    int n = 0;
    for (int g = 0; g < groups; ++g) {
      const int size = static_cast<int>(rng() % 5);
      if (n + size > 11) break;
      x.sizes.push_back(size);
      n += size;
    }
    if (x.sizes.empty()) x.sizes.push_back(0);
    const unsigned levels = c % 3 == 0 ? 1000 : 2 + rng() % 4;
    for (int i = 0; i < n; ++i) x.values.push_back(static_cast<double>(rng() % levels));
    cases.push_back(x);
  }
  return cases;
}

const Case kWiderCases[] = {
    {"three groups of four", {12, 3, 7, 1, 9, 4, 11, 0, 8, 2, 6, 10}, {4, 4, 4}},
    {"three groups of four, ties", {1, 3, 3, 0, 2, 1, 3, 0, 2, 2, 1, 0}, {4, 4, 4}},
    {"four groups of three, ties", {5, 1, 5, 2, 2, 0, 4, 1, 3, 3, 4, 0}, {3, 3, 3, 3}},
    {"pairs and triples", {0, 1, 1, 2, 4, 3, 3, 2, 0, 4}, {2, 3, 3, 2}},
    {"six singletons, ties", {2, 1, 2, 0, 1, 2}, {1, 1, 1, 1, 1, 1}},
    {"two of five, two of one", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 11}, {5, 5, 1, 1}},
    {"most extreme grouping", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {3, 3, 3}},
    {"two levels", {0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0}, {4, 4, 3}},
};

// Both searches, at the observed H and at H values the data take in other
// groupings (the tallies of the whole distribution), nudged by the tolerance
// onto and off the threshold.
TEST(KwSearches, RankSumsGiveTheEnumerationsTallies) {
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  cases.insert(cases.end(), std::begin(kWiderCases), std::end(kWiderCases));
  const std::vector<Case> randoms = random_cases();
  cases.insert(cases.end(), randoms.begin(), randoms.end());
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(index++));
    const Ranked ranked(c.values, c.sizes);
    std::vector<double> at = {ranked.observed};
    std::vector<double> rotated = ranked.ranks;
    for (std::size_t shift = 1; shift < std::min<std::size_t>(rotated.size(), 4); ++shift) {
      std::rotate(rotated.begin(), rotated.begin() + 1, rotated.end());
      const double h = tarvik::rank_tests::kw_statistic(rotated, ranked.sizes, ranked.ties);
      at.insert(at.end(), {h, h + kTolerance, h - kTolerance});
    }
    expect_same_tallies(
        at, [&](double t) { return ranked.problem(t); },
        [](const auto& p) { return enumerate_all(p); }, [](const auto& p) { return by_rank_sums(p); });
  }
}

TEST(KwSearches, RankSumsSettleWholeStatesAsTheEnumerationCounts) {
  // Three groups of five: 756756 assignments, enough layers for the bounds
  // to settle states on either side of the threshold, from strong evidence
  // to none.
  std::vector<double> distinct(15), tied(15);
  for (std::size_t i = 0; i < 15; ++i) {
    distinct[i] = static_cast<double>((i * 7) % 15);
    tied[i] = static_cast<double>((i * 5) % 4);
  }
  for (const auto& values : {distinct, tied}) {
    for (double shift : {0.0, 3.0, 20.0}) {
      std::vector<double> shifted = values;
      for (std::size_t i = 0; i < 5; ++i) shifted[i] += shift;
      const Ranked ranked(shifted, {5, 5, 5});
      const TallyOutcome ref = enumerate_all(ranked.problem(ranked.observed));
      const TallyOutcome fast = by_rank_sums(ranked.problem(ranked.observed));
      EXPECT_EQ(fast.tally.total, ref.tally.total);
      EXPECT_EQ(fast.tally.extreme, ref.tally.extreme) << shift;
    }
  }
}

TEST(KwSearches, CountsPastTheRangeOfADouble) {
  // 200 groups of one and a pair: 202!/2 assignments. Q = sum r^2 - (a - b)^2
  // / 2 for the pair's ranks a and b, so an assignment is as extreme as the
  // data when its pair lies at most as far apart as the observed one: a share
  // of the C(N, 2) pairs of positions, counted one by one. Ten levels of
  // values keep the states few.
  const int n = 202;
  std::vector<int> sizes(201, 1);
  sizes[0] = 2;
  std::vector<double> values = {2, 7};
  for (int i = 2; i < n; ++i) values.push_back((i * 7) % 10);
  const Ranked ranked(values, sizes);
  const TallyOutcome fast = by_rank_sums(ranked.problem(ranked.observed));
  ASSERT_EQ(fast.ending.end, End::complete);
  const double gap = std::fabs(ranked.ranks[0] - ranked.ranks[1]);
  double near = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (std::size_t j = i + 1; j < values.size(); ++j) near += std::fabs(ranked.ranks[i] - ranked.ranks[j]) <= gap;
  }
  const double expected = near / (n * (n - 1) / 2.0);
  EXPECT_TRUE(std::isfinite(fast.tally.total));
  EXPECT_NEAR(fast.tally.extreme / fast.tally.total, expected, 1e-12 * expected);
}

// Data of two levels in groups of 400 and 600, x of the first group's values
// at the lower level: H grows with |X - 200| for X, the lower values in the
// first group, hypergeometric (1000 values, 500 lower, 400 drawn). Its
// C(1000, 400) ~ 2^966 assignments pass 2^900, so the counts are rescaled
// late in the search, after the bounds have settled many states: both must
// be counted in the same units.
TEST(KwSearches, StatesSettledBeforeARescaleKeepTheirWeight) {
  for (int x : {120, 170, 185, 199}) {
    SCOPED_TRACE(x);
    std::vector<double> values;
    for (int i = 0; i < 400; ++i) values.push_back(i < x ? 0 : 1);
    for (int i = 0; i < 600; ++i) values.push_back(i < 500 - x ? 0 : 1);
    const Ranked ranked(values, {400, 600});
    const TallyOutcome fast = by_rank_sums(ranked.problem(ranked.observed));
    ASSERT_EQ(fast.ending.end, End::complete);
    // P(X = j) by the ratios of neighbouring terms, from j = 0.
    long double weight = 1, total = 0, tail = 0;
    for (int j = 0; j <= 400; ++j) {
      total += weight;
      if (std::abs(j - 200) >= std::abs(x - 200)) tail += weight;
      weight *= (500.0L - j) * (400.0L - j) / ((j + 1.0L) * (101.0L + j));
    }
    const double expected = static_cast<double>(tail / total);
    EXPECT_NEAR(fast.tally.share(), expected, 1e-12 * expected);
  }
}

TEST(KwSearches, PastTheMemoryCeilingTheEnumerationAnswers) {
  const Case& c = kWiderCases[2];
  const Ranked ranked(c.values, c.sizes);
  const KwProblem p = ranked.problem(ranked.observed);
  EXPECT_EQ(by_rank_sums(p, 4096).ending.end, End::memory_ceiling);
  Budget small(60, 0, 4096);
  const TallyOutcome fell_back = tarvik::rank_tests::kw_exact_search(p, small.budget);
  const TallyOutcome ref = enumerate_all(p);
  EXPECT_EQ(fell_back.ending.end, End::complete);
  EXPECT_EQ(fell_back.tally.total, ref.tally.total);
  EXPECT_EQ(fell_back.tally.extreme, ref.tally.extreme);
  // With room for its layers the search answers itself.
  EXPECT_EQ(by_rank_sums(p, std::uint64_t{1} << 20).ending.end, End::complete);
}

TEST(KwSearches, BothStopWhenTheBudgetIsSpent) {
  const Case& c = kWiderCases[0];
  const Ranked ranked(c.values, c.sizes);
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "rank sums" : "enumeration");
    tarvik::frame::clear_status();
    Budget spent(5, 8000);  // started 8 s ago, 5 s allowed
    const TallyOutcome o = fast ? tarvik::rank_tests::kw_exact_by_rank_sums(
                                      ranked.problem(ranked.observed), spent.budget)
                                : tarvik::rank_tests::kw_exact_enumerate(
                                      ranked.problem(ranked.observed), spent.budget);
    EXPECT_EQ(o.ending.end, End::time_limit);
    EXPECT_GE(o.ending.elapsed, 8);
    EXPECT_EQ(o.tally.total, 0);
    EXPECT_EQ(tarvik::frame::status_code(), 0) << "an engine sets no status";
  }
}

TEST(KwSearches, EnumerationDeepOnASmallStack) {
  // The first group of 999: the walk is 999 positions deep and holds 1000
  // positions per level.
  std::vector<double> values(1000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>((i * 37) % 101);
  const Ranked ranked(values, {999, 1});
  TallyOutcome o;
  tarvik::testing::run_on_stack(tarvik::testing::kHostStack,
                                [&] { o = enumerate_all(ranked.problem(ranked.observed)); });
  EXPECT_EQ(o.ending.end, End::complete);
  EXPECT_EQ(o.tally.total, 1000);
  EXPECT_EQ(o.tally.extreme, by_rank_sums(ranked.problem(ranked.observed)).tally.extreme);
}

TEST(KwExact, ZeroSecondsStopTheSearchPartWay) {
  // Three groups of 25 take far longer than a millisecond; with no time
  // allowed the search stops at the first test after a clock tick.
  std::vector<double> data(75);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<double>((i * 7) % 75);
  const Outcome o = run_exact(data, {25, 25, 25}, 3, 0);
  EXPECT_EQ(o.args.status, 7);
  EXPECT_EQ(o.args.text().rfind("Maximum time of ", 0), 0u);
}

TEST(KwExact, ThousandGroupsOfOne) {
  // Every assignment has H = N - 1; 1000! of them pass the range of a double.
  std::vector<double> data(1000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<double>((i * 7) % 1000);
  const Outcome o = run_exact(data, std::vector<double>(1000, 1), 1000);
  EXPECT_EQ(o.args.status, 0) << o.args.text();
  EXPECT_EQ(o.results[0], 1);
  EXPECT_NEAR(o.results[1], 999, 1e-9);
}

// --- Refusals, shared by both entries ------------------------------------------
struct Refusal {
  const char* name;
  std::vector<double> sizes;
  double k;
  double status;
  std::string message;
  bool clock_read;
};

const Refusal kRefusals[] = {
    {"too many groups", std::vector<double>(1001, 1), 1001, 8,
     "The number of columns - 1001 - exceeds 1000.", false},
    {"no group", {}, 0, 1, "The number of groups - 0 - is less than 1.", false},
    {"negative groups", {}, -2, 1, "The number of groups - -2 - is negative.", false},
    {"negative group size", {2, -3, 4}, 3, 1,
     "The number of elements in group 2 - -3 - is negative.", true},
    {"too many values", {500, 501}, 2, 8, "The number of elements - 1001 - exceeds 1000.", true},
    {"sizes past 32 bits", {2e9, 2e9}, 2, 8,
     "The number of elements - 4000000000 - exceeds 1000.", true},
};

TEST(KwEntries, RefuseBadCountsWritingOnlyStatusAndMessage) {
  const std::vector<double> data(1001, 1.0);
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.name);
    for (bool exact : {true, false}) {
      const Outcome o = exact ? run_exact(data, r.sizes, r.k) : run_mc(data, r.sizes, r.k, 10, 1);
      EXPECT_EQ(o.args.status, r.status);
      EXPECT_EQ(o.args.text(), r.message);
      EXPECT_EQ(o.results[0], -1);
      EXPECT_EQ(o.results[1], -1);
      EXPECT_EQ(o.budget[1] >= 0, r.clock_read);
    }
  }
  // A negative number of draws makes no draw, as 0 does.
  const Outcome o = run_mc({1, 2}, {1, 1}, 2, -1, 1);
  EXPECT_EQ(o.args.status, 0);
  EXPECT_TRUE(std::isnan(o.results[0]));
}

TEST(KwEntries, LimitsThemselvesRun) {
  // 1000 groups of one value each: admitted; the negative budget stops the
  // search at its first position and the Monte Carlo loop before its first
  // draw, so the tallies are 0 / 0.
  std::vector<double> data(1000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<double>(i);
  const std::vector<double> sizes(1000, 1);
  for (bool exact : {true, false}) {
    SCOPED_TRACE(exact ? "exact" : "mc");
    const Outcome o = exact ? run_exact(data, sizes, 1000, -1) : run_mc(data, sizes, 1000, 5, 1, -1);
    EXPECT_EQ(o.args.status, 7);
    EXPECT_EQ(o.args.text().rfind("Maximum time of ", 0), 0u) << o.args.text();
    EXPECT_NE(o.args.text().find(" seconds exceeded.  Job aborted\n"), std::string::npos);
    EXPECT_TRUE(std::isnan(o.results[0]));
    EXPECT_NEAR(o.results[1], 999, 1e-9);  // every value a group: H = N - 1
    EXPECT_EQ(state().accum_total, 0);
  }
}

TEST(KwEntries, LaterCallsStartClean) {
  run_exact({1, 2}, {1, 1}, 1001);  // refused
  run_exact({1, 2, 3}, {1, 1, 1}, 3, -1);  // timed out
  const Outcome o = run_exact({1, 2, 3, 4}, {2, 2}, 2);
  EXPECT_EQ(o.args.status, 0);
  EXPECT_EQ(o.args.text(), "");
  EXPECT_DOUBLE_EQ(o.results[0], 1.0 / 3);
}

// --- Monte Carlo -------------------------------------------------------------

// The draws replayed from the same generator: each permutation deals pooled
// position permutation[i] to the group of slot i.
double replay_extreme(const std::vector<double>& values, const std::vector<int>& sizes,
                      int draws, double seed, std::int32_t choice) {
  const Oracle oracle(values);
  const std::vector<int> slots = labels_of(sizes);
  const double observed = oracle.h(slots, sizes.size());
  tarvik::kernel::Generators g;
  g.choice = choice;
  tarvik::kernel::seed_generators(g, tarvik::frame::to_count(seed));
  std::vector<std::int32_t> permutation(values.size());
  std::vector<int> labels(values.size());
  double extreme = 0;
  for (int d = 0; d < draws; ++d) {
    tarvik::kernel::random_permutation(g, static_cast<std::int32_t>(values.size()), permutation);
    for (std::size_t i = 0; i < values.size(); ++i) {
      labels[static_cast<std::size_t>(permutation[i])] = slots[i];
    }
    if (oracle.h(labels, sizes.size()) >= observed - kTolerance) extreme += 1;
  }
  return extreme;
}

TEST(KwMc, ReplaysTheDrawsOfTheSeed) {
  Case many{"150 values", std::vector<double>(150), {50, 60, 40}};  // past a hundred positions
  for (std::size_t i = 0; i < many.values.size(); ++i) {
    many.values[i] = std::round(10 * std::sin(static_cast<double>(i))) + (i < 50 ? 3 : 0);
  }
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  cases.push_back(many);
  for (const Case& c : cases) {
    for (std::int32_t choice : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + (choice == 1 ? " WELL1024a" : " MT19937-64"));
      reset_library();
      state().generators.choice = choice;
      const int draws = 300;
      const Outcome o = run_mc(c.values, as_doubles(c.sizes), static_cast<double>(c.sizes.size()),
                               draws, 12345);
      EXPECT_EQ(o.args.status, 0);
      EXPECT_EQ(o.args.text(), "");
      EXPECT_EQ(state().accum_total, draws);
      EXPECT_EQ(state().accum_extreme, replay_extreme(c.values, c.sizes, draws, 12345, choice));
      EXPECT_DOUBLE_EQ(o.results[0], state().accum_extreme / draws);
      EXPECT_NEAR(o.results[1], Oracle(c.values).h(labels_of(c.sizes), c.sizes.size()), 1e-12);
    }
  }
}

TEST(KwMc, ReproducesAndApproachesTheExactValue) {
  reset_library();
  state().generators.choice = 2;
  const Outcome first = run_mc({1, 2, 3, 4}, {2, 2}, 2, 20000, 7);
  const Outcome again = run_mc({1, 2, 3, 4}, {2, 2}, 2, 20000, 7);
  EXPECT_EQ(first.results[0], again.results[0]);
  EXPECT_NEAR(first.results[0], 1.0 / 3, 0.02);
  EXPECT_DOUBLE_EQ(first.results[1], 2.4);
}

TEST(KwMc, NoDrawsGiveNaN) {
  for (double seconds : {60.0, -1.0}) {
    const Outcome o = run_mc({1, 2, 3, 4}, {2, 2}, 2, seconds < 0 ? 10 : 0, 1, seconds);
    EXPECT_TRUE(std::isnan(o.results[0]));
    EXPECT_DOUBLE_EQ(o.results[1], 2.4);
    EXPECT_EQ(o.args.status, seconds < 0 ? 7 : 0);
  }
}

}  // namespace
