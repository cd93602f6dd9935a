#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "frame/state.hpp"
#include "kernel/generators.hpp"
#include "kernel/sampling.hpp"
#include "rank_tests/kw_friedman_outcome.hpp"
#include "support/library.hpp"
#include "support/stack.hpp"
#include "tarvik.h"

namespace {

using tarvik::frame::state;
using tarvik::testing::reset_library;
using tarvik::testing::kTolerance;
using tarvik::testing::Outcome;

// --- Oracle ------------------------------------------------------------------
// H straight from its definition with ties: (N - 1) times the between-group
// sum of squares of the ranks over their total sum of squares, the ranks
// counted value against value. Groups are given as a label per value.
class Oracle {
 public:
  explicit Oracle(const std::vector<double>& values) : ranks_(values.size()) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      double less = 0, equal = 0;
      for (double y : values) {
        less += y < values[i];
        equal += y == values[i];
      }
      ranks_[i] = less + (equal + 1) / 2;
    }
  }

  double h(const std::vector<int>& labels, std::size_t groups) const {
    const double n = static_cast<double>(ranks_.size());
    const double mean = (n + 1) / 2;
    std::vector<double> sum(groups, 0), count(groups, 0);
    double total = 0;
    for (std::size_t i = 0; i < ranks_.size(); ++i) {
      sum[static_cast<std::size_t>(labels[i])] += ranks_[i];
      count[static_cast<std::size_t>(labels[i])] += 1;
      total += (ranks_[i] - mean) * (ranks_[i] - mean);
    }
    double between = 0;
    for (std::size_t g = 0; g < groups; ++g) {
      if (count[g] > 0) between += count[g] * (sum[g] / count[g] - mean) * (sum[g] / count[g] - mean);
    }
    return total == 0 ? 0 : (n - 1) * between / total;
  }

 private:
  std::vector<double> ranks_;
};

// The label of each value when the data stand group after group.
std::vector<int> labels_of(const std::vector<int>& sizes) {
  std::vector<int> labels;
  for (std::size_t g = 0; g < sizes.size(); ++g) labels.insert(labels.end(), static_cast<std::size_t>(sizes[g]), static_cast<int>(g));
  return labels;
}

struct Exact {
  double p = 0, h = 0, assignments = 0;
};

// Every assignment: every distinct arrangement of the labels.
Exact enumerate(const std::vector<double>& values, const std::vector<int>& sizes) {
  const Oracle oracle(values);
  std::vector<int> labels = labels_of(sizes);
  Exact e;
  e.h = oracle.h(labels, sizes.size());
  std::sort(labels.begin(), labels.end());
  double extreme = 0;
  do {
    e.assignments += 1;
    if (oracle.h(labels, sizes.size()) >= e.h - kTolerance) extreme += 1;
  } while (std::next_permutation(labels.begin(), labels.end()));
  e.p = extreme / e.assignments;
  return e;
}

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

TEST(KwExact, ZeroSecondsStopTheSearchPartWay) {
  // 756756 assignments take milliseconds; with no time allowed the search
  // stops at the first test after a clock tick, with the tallies so far.
  std::vector<double> data(15);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<double>((i * 7) % 15);
  const Outcome o = run_exact(data, {5, 5, 5}, 3, 0);
  EXPECT_EQ(o.args.status, 7);
  EXPECT_EQ(o.args.text().rfind("Maximum time of ", 0), 0u);
  EXPECT_LT(state().accum_total, 756756);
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
  tarvik::kernel::seed_generators(g, seed);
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
