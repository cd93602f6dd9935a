// The exact 2 x c test: its network, its walk and the entry, against an
// enumeration of every table with the margins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "contingency/ct_enumerate.hpp"
#include "contingency/ct_lattice.hpp"
#include "contingency/ct_network.hpp"
#include "contingency/ct_random_row.hpp"
#include "contingency/exact_ct.hpp"
#include "frame/budget.hpp"
#include "frame/call.hpp"
#include "frame/memory.hpp"
#include "frame/state.hpp"
#include "kernel/generators.hpp"
#include "support/library.hpp"
#include "support/stack.hpp"
#include "table_oracle.hpp"
#include "tarvik.h"

namespace {

using namespace tarvik;
using tarvik::testing::StatusArgs;

constexpr double kSentinel = -7;

struct CtCall {
  std::vector<double> results = std::vector<double>(5, kSentinel);
  std::vector<double> options = std::vector<double>(8, 0);
  StatusArgs args;
};

CtCall call_ct(const std::vector<double>& coefficients, double x, int b,
               const std::vector<int>& totals, double statistic, double centre, double h,
               double time_limit = 60) {
  CtCall call;
  call.options[0] = time_limit;
  call.options[1] = -1;
  call.options[5] = statistic;
  call.options[6] = centre;
  call.options[7] = h;
  const double n = std::accumulate(totals.begin(), totals.end(), 0.0);
  const std::vector<double> rows{double(b), n - b};
  const std::vector<double> columns(totals.begin(), totals.end());
  const double row_count = 2, c = double(totals.size());
  exact_ct(coefficients.data(), &x, &row_count, &c, rows.data(), columns.data(),
           call.results.data(), call.options.data(), &call.args.status, call.args.message.data());
  return call;
}

// The expected counts of both rows under independence.
std::vector<double> expected_counts(int b, const std::vector<int>& totals) {
  const double n = std::accumulate(totals.begin(), totals.end(), 0.0);
  std::vector<double> e;
  for (int t : totals) e.push_back(b * t / n);
  for (int t : totals) e.push_back((n - b) * t / n);
  return e;
}

// --- The oracle: every table, its statistic and probability -----------------

struct Table {
  double statistic;
  double probability;
};

std::vector<Table> every_table(int b, const std::vector<int>& totals, int statistic,
                               const std::vector<double>& coefficients) {
  const int n = std::accumulate(totals.begin(), totals.end(), 0);
  const std::size_t c = totals.size();
  std::vector<Table> tables;
  for (const auto& cells : tarvik::testing::all_tables({b, n - b}, totals)) {
    double t = 0;
    for (std::size_t j = 0; j < c; ++j) {
      const double x = cells[j];
      if (statistic == 1) {
        const double e1 = coefficients[j], e2 = coefficients[c + j];
        t += (totals[j] - x - e2) * (totals[j] - x - e2) / e2 + (x - e1) * (x - e1) / e1;
      } else {
        t += x * coefficients[j];
      }
    }
    tables.push_back({t, tarvik::testing::exact_probability(cells, {b, n - b}, totals)});
  }
  return tables;
}

// Where each table's weight goes: for H = 0 by its statistic against x, for
// H = 1 by its distance from d; the point class also counts towards the
// two-sided weight when the table lies at or beyond |x - d|.
std::vector<double> expected_results(const std::vector<Table>& tables, int statistic, double x,
                                     double d, int h) {
  const double f = std::sqrt(2.23e-16);
  double left = 0, point = 0, right = 0, two = 0;
  for (const Table& t : tables) {
    const double s = t.statistic, p = t.probability;
    if (h == 0 && s < x - f) {
      left += p;
    } else if (h == 0 && s > x + f) {
      right += p;
    } else if (h == 1 && (s - d >= std::abs(x - f - d) || s - d <= -std::abs(x - d + f))) {
      two += p;
    } else {
      point += p;
      if (std::abs(s - d) >= std::abs(x - d) - f) two += p;
    }
  }
  if (statistic == 1) return {left, point, right, right + point, kSentinel};
  return {left, point, right, std::min(left, right) + point, two};
}

struct OracleCase {
  const char* name;
  std::vector<int> totals;
  int b;
  int statistic;
  std::vector<double> coefficients;  // empty: expected counts or the scores 1..c
};

class ExactCt : public ::testing::Test {
 protected:
  void SetUp() override { tarvik::testing::reset_library(); }
};

TEST_F(ExactCt, AgreesWithEveryTableEnumerated) {
  const OracleCase cases[] = {
      {"2 x 2", {4, 4}, 4, 1, {}},
      {"2 x 2 linear", {3, 5}, 4, 2, {}},
      {"three columns of 2", {2, 2, 2}, 3, 1, {}},
      {"three columns of 2, linear", {2, 2, 2}, 3, 2, {}},
      {"single column", {5}, 2, 1, {}},
      {"single column, linear", {5}, 2, 2, {0.5}},
      {"b = 0", {2, 3, 1}, 0, 2, {}},
      {"b = 0, given expected counts", {2, 3, 1}, 0, 1, {0.5, 1, 0.25, 1.5, 2, 0.75}},
      {"b = N", {2, 3, 1}, 6, 2, {}},
      {"zero column total", {2, 0, 3, 1}, 3, 2, {1, 4, 2, -1}},
      {"rising totals", {1, 2, 3, 4, 5}, 7, 1, {}},
      {"rising totals, linear", {1, 2, 3, 4, 5}, 7, 2, {}},
      {"equal totals", {3, 3, 3, 3, 3, 3}, 9, 1, {}},
      {"equal totals, tied scores", {3, 3, 3, 3, 3, 3}, 9, 2, {0, 1, 1, 2, 3, 5}},
      {"fractional and negative scores", {2, 3, 2, 4}, 5, 2, {0.5, -1.25, 2, 3.75}},
      {"merging pasts", {1, 1, 1, 1, 2}, 3, 2, {1, 1, 1, 2, 3}},
      {"N = 25", {5, 6, 4, 7, 3}, 12, 1, {}},
      {"N = 25, linear", {5, 6, 4, 7, 3}, 12, 2, {}},
  };
  for (const OracleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> coefficients = c.coefficients;
    if (coefficients.empty() && c.statistic == 1) coefficients = expected_counts(c.b, c.totals);
    for (std::size_t j = coefficients.size(); c.statistic == 2 && j < c.totals.size(); ++j) {
      coefficients.push_back(double(j + 1));
    }
    const auto tables = every_table(c.b, c.totals, c.statistic, coefficients);

    // The observed values: every statistic a table takes, the midpoints
    // between them, and values beyond both ends.
    std::vector<double> values;
    for (const Table& t : tables) values.push_back(t.statistic);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end(),
                             [](double a, double b) { return std::abs(a - b) < 1e-9; }),
                 values.end());
    std::vector<double> xs{values.front() - 1, values.back() + 1};
    for (std::size_t k = 0; k < values.size(); ++k) {
      xs.push_back(values[k]);
      if (k + 1 < values.size()) xs.push_back((values[k] + values[k + 1]) / 2);
    }
    double mean = 0;
    for (const Table& t : tables) mean += t.statistic * t.probability;

    for (double x : xs) {
      for (double d : {mean, x, values.front()}) {
        for (int h : {0, 1, 2}) {
          const CtCall call = call_ct(coefficients, x, c.b, c.totals, c.statistic, d, h);
          ASSERT_EQ(call.args.status, 0) << call.args.text();
          const auto expected = expected_results(tables, c.statistic, x, d, h);
          for (std::size_t k = 0; k < 5; ++k) {
            ASSERT_NEAR(call.results[k], expected[k], 1e-9)
                << "result " << k << ", x " << x << ", d " << d << ", H " << h;
          }
        }
      }
    }
  }
}

TEST_F(ExactCt, HandComputedTables) {
  // 2 x 2 with columns (4, 4) and b = 4: x_1 = 0..4 has chi-square 8, 2, 0,
  // 2, 8 and probability (1, 16, 36, 16, 1) / 70.
  const CtCall fourfold = call_ct(expected_counts(4, {4, 4}), 2, 4, {4, 4}, 1, 0, 0);
  EXPECT_EQ(fourfold.args.status, 0);
  const double expected[] = {36.0 / 70, 32.0 / 70, 2.0 / 70, 34.0 / 70, kSentinel};
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(fourfold.results[k], expected[k], 1e-10) << k;

  // 1000 columns of one observation, b = 1 and scores 1..1000: T is the
  // column of the single row-1 observation, each with probability 1/1000.
  std::vector<double> scores(1000);
  std::iota(scores.begin(), scores.end(), 1.0);
  const std::vector<int> ones(1000, 1);
  CtCall wide, two_sided;
  tarvik::testing::run_on_stack(tarvik::testing::kHostStack, [&] {
    wide = call_ct(scores, 500, 1, ones, 2, 0, 0);
    two_sided = call_ct(scores, 100, 1, ones, 2, 500.5, 1);
  });
  EXPECT_EQ(wide.args.status, 0);
  EXPECT_NEAR(wide.results[0], 0.499, 1e-10);
  EXPECT_NEAR(wide.results[1], 0.001, 1e-10);
  EXPECT_NEAR(wide.results[2], 0.5, 1e-10);
  EXPECT_NEAR(wide.results[3], 0.5, 1e-10);
  // |T - 500.5| >= 400.5: T <= 100 or T >= 901.
  EXPECT_NEAR(two_sided.results[4], 0.2, 1e-10);
  EXPECT_EQ(two_sided.results[0], 0);
  EXPECT_EQ(two_sided.results[2], 0);
}

TEST_F(ExactCt, CountsAtTheTopOfThe32BitRange) {
  // Found by fuzzing: a stage ending at 2^31 - 1 overflowed its last value.
  // Columns (2^31 - 2, 1) and b = 2^31 - 2 leave x_2 = 0 or 1 with weights
  // 1 and C(2^31 - 2, 2^31 - 3) = 2^31 - 2, so with scores (0, 1) the
  // observed T = 1 has the point share (2^31 - 2) / (2^31 - 1) and T = 0,
  // below it, the rest.
  const int big = 2147483646;
  const CtCall call = call_ct({0, 1}, 1, big, {big, 1}, 2, 0, 0);
  ASSERT_EQ(call.args.status, 0) << call.args.text();
  // ln C(c, x) from log-gamma terms near 4.4e10 keeps about 1e-5 of the
  // small share's relative accuracy.
  const double below = 1.0 / 2147483647.0;
  EXPECT_NEAR(call.results[0], below, 1e-5 * below);
  EXPECT_NEAR(call.results[1], 1 - below, 1e-12);
  EXPECT_EQ(call.results[2], 0);
}

TEST_F(ExactCt, StoresTheStatusAlwaysAndTheMessageEmpty) {
  frame::set_status(7, "an earlier failure");
  CtCall call;
  call.args.status = 42;
  const double x = 2, rows = 2, c = 2, row_totals[] = {4, 4}, columns[] = {4, 4};
  const auto e = expected_counts(4, {4, 4});
  call.options = {60, 0, 0, 0, 0, 1, 0, 0};
  exact_ct(e.data(), &x, &rows, &c, row_totals, columns, call.results.data(), call.options.data(),
           &call.args.status, call.args.message.data());
  EXPECT_EQ(call.args.status, 0);
  EXPECT_EQ(call.args.text(), "");
  EXPECT_GE(call.options[1], 0);  // start ticks recorded
}

// --- The network -------------------------------------------------------------

contingency::CtNetwork build(const std::vector<int>& totals, int b, int statistic = 2,
                             std::vector<double> coefficients = {}) {
  if (coefficients.empty()) coefficients.assign(2 * totals.size(), 1.0);
  const std::vector<std::int32_t> columns(totals.begin(), totals.end());
  contingency::CtNetwork net;
  const auto refused = contingency::ct_build_network(coefficients, b, columns, statistic, net);
  EXPECT_FALSE(refused) << refused->message;
  contingency::ct_path_bounds(net);
  return net;
}

TEST_F(ExactCt, NetworkHasTheStagesAndArcsOfTheMargins) {
  const struct {
    std::vector<int> totals;
    int b;
    std::vector<std::pair<int, int>> stages;  // lo, count
    std::vector<std::int64_t> arcs;
    double total_weight;
  } cases[] = {
      {{2, 2, 2}, 3, {{0, 1}, {0, 3}, {1, 3}, {3, 1}}, {3, 7, 3}, 20},
      {{2, 3, 1}, 0, {{0, 1}, {0, 1}, {0, 1}, {0, 1}}, {1, 1, 1}, 1},
      {{2, 0, 3}, 2, {{0, 1}, {0, 3}, {0, 3}, {2, 1}}, {3, 3, 3}, 10},
      {{7}, 3, {{0, 1}, {3, 1}}, {1}, 35},
  };
  for (const auto& c : cases) {
    const auto net = build(c.totals, c.b);
    ASSERT_EQ(net.stages.size(), c.stages.size());
    for (std::size_t s = 0; s < c.stages.size(); ++s) {
      EXPECT_EQ(net.stages[s].lo, c.stages[s].first) << s;
      EXPECT_EQ(net.stages[s].count, c.stages[s].second) << s;
    }
    for (std::size_t i = 0; i < c.arcs.size(); ++i) EXPECT_EQ(net.columns[i].arcs, c.arcs[i]) << i;
    EXPECT_NEAR(net.stages[0].weight[0], c.total_weight, 1e-9 * c.total_weight);
  }
  // A column of total 0 only passes its nodes on, with x = 0.
  const auto empty = build({2, 0, 3}, 2);
  EXPECT_EQ(empty.columns[1].x_lo, 0);
  EXPECT_EQ(empty.columns[1].x_hi, 0);
  // Scores of 0: every completion has statistic 0.
  const auto flat = build({2, 2, 2}, 3, 2, {0, 0, 0});
  for (const auto& stage : flat.stages) {
    for (int j = 0; j < stage.count; ++j) {
      EXPECT_EQ(stage.longest[std::size_t(j)], 0);
      EXPECT_EQ(stage.shortest[std::size_t(j)], 0);
    }
  }
}

TEST_F(ExactCt, NetworkLimitsOfNodesAndArcs) {
  const struct {
    std::vector<int> totals;
    int b;
    bool built;
    std::string message;
  } cases[] = {
      {{1000, 1000}, 998, true, ""},  // a stage of 999 nodes
      {{1000, 1000}, 999, false, "Node stacksize exceeds maximum size: 1000.  Job aborted\n"},
      {{446, 431, 442}, 446, true, ""},  // 99998 arcs in column 2
      {{454, 368, 454}, 454, false, "Arc stacksize exceeds maximum size: 100000.  Job aborted\n"},
  };
  for (const auto& c : cases) {
    const std::vector<std::int32_t> columns(c.totals.begin(), c.totals.end());
    const std::vector<double> scores(columns.size(), 1.0);
    contingency::CtNetwork net;
    const auto refused = contingency::ct_build_network(scores, c.b, columns, 2, net);
    EXPECT_EQ(!refused, c.built);
    EXPECT_EQ(refused ? refused->code : 0, c.built ? 0 : 8);
    EXPECT_EQ(refused ? refused->message : "", c.message);
  }
  const std::vector<std::int32_t> columns{446, 431, 442};
  contingency::CtNetwork net;
  contingency::ct_build_network(std::vector<double>(3, 1.0), 446, columns, 2, net);
  EXPECT_EQ(net.columns[1].arcs, 99998);
  EXPECT_EQ(net.stages[1].count, 447);
}

// --- The walk ----------------------------------------------------------------

// The walk's ending, as the entry would report it: 0 complete, 7 the time
// limit, else the refusal's code.
struct Walked {
  contingency::CtWalkStats stats;
  double status = 0;
  std::string message;
};

Walked walk(const contingency::CtNetwork& net, contingency::CtWalk how,
            contingency::CtTails& tails, double time_limit = 60) {
  double budget_record[2] = {time_limit, 0};
  frame::Budget budget(budget_record);
  budget.start();
  Walked out;
  const frame::Ending ending = contingency::ct_enumerate(net, how, budget, tails, &out.stats);
  if (ending.end == frame::End::time_limit) out.status = 7;
  if (ending.end == frame::End::refused) out.status = ending.code;
  out.message = ending.message;
  return out;
}

TEST_F(ExactCt, WalkMergesPastsWithinTheTolerance) {
  // Columns of one observation with b = 2: the partial tables (1, 0) and
  // (0, 1) meet at node 1 of stage 3 with pasts 1 and 1 + delta, and the
  // scores 5 and 7 ahead keep it undecided.
  const struct {
    double delta;
    std::int64_t merged;
  } cases[] = {{1e-9, 1}, {1e-7, 0}};
  for (const auto& c : cases) {
    const auto net = build({1, 1, 1, 1}, 2, 2, {1, 1 + c.delta, 5, 7});
    contingency::CtTails tails;
    const auto walked = walk(net, {0, 0, 2}, tails);
    EXPECT_EQ(walked.status, 0);
    EXPECT_EQ(walked.stats.merged, c.merged) << c.delta;
    EXPECT_NEAR(tails.point, 6, 1e-9);  // H = 2: all weight, C(4, 2), in point
  }
  // Two columns: every node of stage 2 has a single completion, so only the
  // first entry is ever expanded.
  const auto two = build({3, 4}, 3);
  contingency::CtTails tails;
  const auto stats = walk(two, {2, 0, 0}, tails).stats;
  EXPECT_EQ(stats.expansions, 1);
  EXPECT_EQ(stats.kept, 0);
  EXPECT_EQ(stats.scan_range, 499);
}

// The walk with a pool of plainly numbered entries, a free mark,
// and every selection and search a scan over entries 1 .. R.
contingency::CtTails scanned_walk(const contingency::CtNetwork& net, contingency::CtWalk how,
                                  int& range, bool& full) {
  const double f = std::sqrt(2.23e-16), kFree = 999999.99;
  const double x = how.observed, d = how.centre;
  struct Entry {
    double stage, node, past, weight;
  };
  std::vector<Entry> pool(100000, {kFree, 0, 0, 0});
  pool[1] = {1, 1, 0, 1};
  range = 499;
  full = false;
  contingency::CtTails tails;
  for (;;) {
    double lowest = kFree;
    for (int k = 1; k <= range; ++k) {
      const double stage = pool[std::size_t(k)].stage;
      if (stage > 0 && stage < lowest) lowest = stage;
    }
    if (lowest == kFree) return tails;
    int taken = 1;
    while (pool[std::size_t(taken)].stage != lowest) ++taken;
    const Entry from = pool[std::size_t(taken)];
    pool[std::size_t(taken)].stage = kFree;
    const auto e = std::size_t(from.stage);
    const auto& column = net.columns[e - 1];
    const auto& next = net.stages[e];
    const int v = net.stages[e - 1].lo + int(from.node) - 1;
    const auto arcs = contingency::ct_arcs_from(net, e, int(from.node) - 1);
    for (int a = arcs.first; a <= arcs.last; ++a) {
      const auto t = std::size_t(v + a - next.lo);
      const double k = from.weight * column.weight[std::size_t(a - column.x_lo)];
      const double j = from.past + column.increment[std::size_t(a - column.x_lo)];
      const double mx = next.longest[t], mn = next.shortest[t], w = next.weight[t];
      if (how.two_sided == 0 && x - f > mx + j) {
        tails.left += k * w;
      } else if (how.two_sided == 0 && mn + j > x + f) {
        tails.right += k * w;
      } else if (how.two_sided == 1 && (mn + j) - d >= std::abs(x - f - d)) {
        tails.two_sided += k * w;
      } else if (how.two_sided == 1 && (mx + j) - d <= -std::abs(x - d + f)) {
        tails.two_sided += k * w;
      } else if (mx - f <= mn && mn <= mx + f) {
        tails.point += k * w;
        if (std::abs(mx + j - d) >= std::abs(x - d) - f) tails.two_sided += k * w;
      } else {
        int slot = 0;
        for (int q = 1; q <= range && slot == 0; ++q) {
          const Entry& p = pool[std::size_t(q)];
          const bool here = p.stage == double(e + 1) && p.node == double(t + 1);
          if (here && std::abs(p.past - j) < f) slot = q;
        }
        if (slot != 0) {
          pool[std::size_t(slot)].weight += k;
          continue;
        }
        for (int q = 1; q <= range && slot == 0; ++q) {
          if (pool[std::size_t(q)].stage == kFree) slot = q;
        }
        if (slot == 0) {
          if (range + 500 >= 100000) {
            full = true;
            return tails;
          }
          slot = range + 1;
          range += 500;
        }
        pool[std::size_t(slot)] = {double(e + 1), double(t + 1), j, k};
      }
    }
  }
}

TEST_F(ExactCt, WalkAddsInTheOrderOfTheScannedPool) {
  // Scores that keep the pasts apart, so that thousands of partial tables are
  // open at once, the scan range grows and entries are reused: the sums must
  // come out bit for bit as the scanned pool makes them.
  std::vector<double> roots, ragged;
  for (int j = 0; j < 26; ++j) roots.push_back(std::sqrt(j + 2.0));
  for (int j = 0; j < 9; ++j) ragged.push_back(std::sqrt(3.0 * j + 1) - j % 3);
  const struct {
    std::vector<int> totals;
    int b;
    std::vector<double> scores;
    contingency::CtWalk how;
  } cases[] = {
      {std::vector<int>(18, 1), 9, roots, {27, 0, 0}},
      {std::vector<int>(16, 1), 8, roots, {22, 24.5, 1}},
      {std::vector<int>(14, 1), 7, roots, {0, 0, 2}},
      {{3, 1, 4, 1, 5, 2, 6, 5, 3}, 12, ragged, {30, 0, 0}},
      {{3, 1, 4, 1, 5, 2, 6, 5, 3}, 12, ragged, {30, 32, 1}},
      {{3, 1, 4, 1, 5, 2, 6, 5, 3}, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {66, 0, 0}},
      {{3, 1, 4, 1, 5, 2, 6, 5, 3}, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {60, 66.8, 1}},
  };
  for (const auto& c : cases) {
    const auto net = build(c.totals, c.b, 2, c.scores);
    contingency::CtTails tails;
    const auto walked = walk(net, c.how, tails);
    const auto& stats = walked.stats;
    int range = 0;
    bool full = false;
    const auto scanned = scanned_walk(net, c.how, range, full);
    ASSERT_FALSE(full);
    EXPECT_EQ(walked.status, 0);
    EXPECT_EQ(stats.scan_range, range);
    EXPECT_EQ(tails.left, scanned.left);
    EXPECT_EQ(tails.point, scanned.point);
    EXPECT_EQ(tails.right, scanned.right);
    EXPECT_EQ(tails.two_sided, scanned.two_sided);
    EXPECT_GT(stats.merged + stats.kept, 0);
  }
}

TEST_F(ExactCt, WalkStopsAtTheTimeAndPoolLimits) {
  contingency::CtTails tails;
  const auto late = walk(build({2, 2, 2}, 3), {1, 0, 0}, tails, -1);
  EXPECT_EQ(late.status, 7);
  EXPECT_EQ(late.stats.expansions, 0);

  // 40 columns of one observation, b = 20 and distinct irrational scores: no
  // two partial tables share a past, and with H = 2 none is settled before
  // its last stage, so about 2^17 of them are open at stage 18.
  std::vector<double> scores;
  for (int j = 0; j < 40; ++j) scores.push_back(std::sqrt(j + 2.0));
  const auto full = walk(build(std::vector<int>(40, 1), 20, 2, scores), {0, 0, 2}, tails);
  EXPECT_EQ(full.status, 8);
  EXPECT_EQ(full.message, "Memory space exceeded.  Job aborted\n");
  EXPECT_EQ(full.stats.scan_range, 99999);
}

// --- Refusals and limits of the entry ---------------------------------------

TEST_F(ExactCt, ReportsLimitsAndRefusalsWithTheResultsUntouched) {
  const std::vector<double> pair = expected_counts(4, {4, 4});
  const struct {
    const char* name;
    std::vector<double> coefficients;
    std::vector<int> totals;
    int b;
    double statistic, h, time_limit;
    double status;
    std::string message;  // a regular expression
  } cases[] = {
      {"time", pair, {4, 4}, 4, 1, 0, -1, 7,
       "Maximum time of [0-9.]+ seconds exceeded\\.  Job aborted\n"},
      // A billion nodes a stage: the network alone would take 24 GiB.
      {"memory", {1, 1}, {1000000000, 1000000000}, 1000000000, 2, 0, 60, 8,
       "The working memory needed - [0-9]+ MiB - exceeds the maximum of 1024 MiB\\.  Job "
       "aborted\n"},
      {"statistic 0", pair, {4, 4}, 4, 0, 0, 60, 1,
       "The statistic option - 0 - must be 1 \\(chi-square\\) or 2 \\(linear\\)\\."},
      {"statistic 3", pair, {4, 4}, 4, 3.9, 0, 60, 1,
       "The statistic option - 3 - must be 1 \\(chi-square\\) or 2 \\(linear\\)\\."},
      {"negative column total", {1, 1, 1}, {4, -1, 3}, 2, 2, 0, 60, 1,
       "The total of column 2 - -1 - is negative\\."},
      {"negative b", {1, 1}, {4, 4}, -1, 2, 0, 60, 1, "The total of row 1 - -1 - is negative\\."},
      {"b above N", {1, 1}, {4, 4}, 9, 2, 0, 60, 1,
       "The total of row 1 - 9 - exceeds the sum of the column totals \\(8\\)\\."},
      {"empty column, chi-square", expected_counts(2, {2, 0, 3}), {2, 0, 3}, 2, 1, 0, 60, 1,
       "The statistic of column 2 is not a finite number for 0 in row 1: expected counts must be "
       "positive and scores finite\\."},
      {"empty row, chi-square", expected_counts(0, {2, 3}), {2, 3}, 0, 1, 0, 60, 1,
       "The statistic of column 1 is not a finite number for 0 in row 1: .*"},
      {"score not a number", {1, NAN, 3}, {2, 2, 2}, 3, 2, 0, 60, 1,
       "The statistic of column 2 is not a finite number for 0 in row 1: .*"},
      // Columns are walked in order of score; the message keeps the caller's.
      {"term past a double", {3, 1e308, 1}, {2, 2, 2}, 3, 2, 0, 60, 1,
       "The statistic of column 2 is not a finite number for 2 in row 1: .*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CtCall call =
        call_ct(c.coefficients, 1, c.b, c.totals, c.statistic, 0, c.h, c.time_limit);
    EXPECT_EQ(call.args.status, c.status);
    EXPECT_TRUE(std::regex_match(call.args.text(), std::regex(c.message))) << call.args.text();
    EXPECT_EQ(call.results, std::vector<double>(5, kSentinel));
  }
}

TEST_F(ExactCt, RefusesSizesItCannotServe) {
  const struct {
    double rows, c;
    double status;
    std::string message;
  } cases[] = {
      {2, -3, 1, "The number of columns - -3 - is negative."},
      {-1, 2, 1, "The number of rows - -1 - is negative."},
      {2, 0, 1, "The number of columns - 0 - is less than 1."},
      {0, 2, 1, "The number of rows - 0 - is less than 1."},
      {2, 1001, 8, "The number of columns - 1001 - exceeds 1000."},
      {1001, 2, 8, "The number of rows - 1001 - exceeds 1000."},
  };
  const std::vector<double> coefficients(4000, 1), row_totals(1001, 0), columns(1001, 1);
  for (const auto& c : cases) {
    CtCall call;
    call.options = {60, 0, 0, 0, 0, 2, 0, 0};
    const double x = 0;
    exact_ct(coefficients.data(), &x, &c.rows, &c.c, row_totals.data(), columns.data(),
             call.results.data(), call.options.data(), &call.args.status,
             call.args.message.data());
    EXPECT_EQ(call.args.status, c.status) << c.message;
    EXPECT_EQ(call.args.text(), c.message);
    EXPECT_EQ(call.results, std::vector<double>(5, kSentinel));
  }
}

// --- The stage walk against the pool walk, closed forms and enumeration ----

enum class Method { stage, listed, reference };

struct Margins {
  std::vector<int> totals;
  int b;
  int statistic;
  std::vector<double> coefficients;  // empty: expected counts or the scores 1..c
};

std::vector<double> coefficients_of(const Margins& m) {
  std::vector<double> coefficients = m.coefficients;
  if (coefficients.empty() && m.statistic == 1) coefficients = expected_counts(m.b, m.totals);
  for (std::size_t j = coefficients.size(); m.statistic == 2 && j < m.totals.size(); ++j) {
    coefficients.push_back(double(j + 1));
  }
  return coefficients;
}

// The statistic of the table whose row 1 is `first`.
double statistic_of(const Margins& m, const std::vector<int>& first) {
  const auto coefficients = coefficients_of(m);
  const std::size_t c = m.totals.size();
  double t = 0;
  for (std::size_t j = 0; j < c; ++j) {
    t += m.statistic == 1 ? contingency::ct_arc_increment(coefficients, j, c, m.totals[j],
                                                          first[j], 1)
                          : first[j] * coefficients[j];
  }
  return t;
}

struct Solved {
  bool ok = false;
  std::vector<double> results = std::vector<double>(5, kSentinel);
  double status = 0;
  std::string message;
  contingency::CtStageWalkStats stats;
  contingency::CtTails shares;
};

Solved solve(const Margins& m, contingency::CtWalk how, Method method,
             std::uint64_t memory = frame::kWorkingMemoryCeiling, double time_limit = 60,
             contingency::CtWeights weights = contingency::CtWeights::log_gamma) {
  const auto coefficients = coefficients_of(m);
  contingency::CtProblem problem;
  problem.coefficients = coefficients;
  problem.b = m.b;
  problem.column_totals.assign(m.totals.begin(), m.totals.end());
  problem.statistic = m.statistic;
  problem.walk = how;
  problem.weights = weights;
  double record[2] = {time_limit, 0};
  frame::Budget budget(record, memory);
  budget.start();
  Solved out;
  contingency::CtOutcome got;
  if (method == Method::reference) {
    got = contingency::exact_ct_reference(problem, budget);
  } else {
    const auto pasts =
        method == Method::listed ? contingency::CtPasts::listed : contingency::CtPasts::automatic;
    got = contingency::exact_ct_compute(problem, budget, pasts);
    out.stats = got.stats;
  }
  // The status and message as the entry reports the ending.
  const frame::Ending& e = got.ending;
  char text[frame::kMessageSize] = "";
  auto mib = [](std::uint64_t bytes) { return (unsigned long long)((bytes + (1u << 20) - 1) >> 20); };
  out.ok = e.complete();
  out.shares = got.shares;
  if (out.ok) contingency::write_ct_results(problem.statistic, got.shares, out.results);
  if (e.end == frame::End::time_limit) {
    out.status = 7;
    frame::format_into(text, frame::msg::kTimeExceeded, e.elapsed);
  } else if (e.end == frame::End::memory_ceiling) {
    out.status = 8;
    frame::format_into(text, frame::msg::kMemoryCeilingExceeded, mib(e.needed_bytes), mib(memory));
  } else if (e.end == frame::End::refused) {
    out.status = e.code;
    frame::format_into(text, "%s", e.message.c_str());
  }
  out.message = text;
  return out;
}

// Within 1e-9 relative, and 1e-12 absolute for shares above one half.
void expect_same_shares(const std::vector<double>& got, const std::vector<double>& want) {
  for (std::size_t k = 0; k < 5; ++k) {
    const double tolerance = std::abs(want[k]) > 0.5 ? 1e-12 : 1e-9 * std::abs(want[k]);
    EXPECT_NEAR(got[k], want[k], tolerance) << "result " << k;
  }
}

// Row 1 of a table with equal column totals holding a rising share of each
// column, as in the benchmarks.
Margins trend(int c, int per, int statistic, std::vector<int>& first) {
  first.clear();
  for (int j = 0; j < c; ++j) {
    first.push_back(int(std::lround(per * (0.3 + 0.4 * j / (c - 1.0)))));
  }
  return {std::vector<int>(std::size_t(c), per), std::accumulate(first.begin(), first.end(), 0),
          statistic, {}};
}

TEST_F(ExactCt, StageWalkAgreesWithThePoolWalk) {
  std::vector<int> ten, twenty, thirty, six;
  std::vector<double> roots;
  for (int j = 0; j < 6; ++j) roots.push_back(std::sqrt(j + 2.0));
  const struct {
    const char* name;
    Margins margins;
    std::vector<int> first;  // row 1 of the observed table
    bool lattice;            // whether the stage walk keeps arrays
    bool lists_between = false;  // and lists at some stages between them
  } cases[] = {
      {"2 x 10, N = 200, chi-square", trend(10, 20, 1, ten), ten, true},
      {"2 x 10, N = 200, linear", trend(10, 20, 2, ten), ten, true},
      {"2 x 30, N = 300, chi-square", trend(30, 10, 1, thirty), thirty, true},
      {"2 x 20, N = 200, linear", trend(20, 10, 2, twenty), twenty, true},
      // Sums of x^2 are sparse over the first columns and dense later.
      {"2 x 6, N = 240, chi-square", trend(6, 40, 1, six), six, true, true},
      {"unequal totals, chi-square", {{3, 7, 2, 9, 4, 6, 5, 8, 1, 6}, 25, 1, {}},
       {1, 5, 0, 6, 2, 3, 2, 4, 0, 2}, false},
      {"half and negative scores", {{4, 6, 3, 5, 7, 2, 5}, 15, 2, {0.5, 1.5, -1, 2.5, 0, 3, -0.5}},
       {1, 2, 3, 1, 4, 2, 2}, true},
      {"irrational scores", {{5, 3, 6, 4, 7, 2}, 12, 2, roots}, {1, 1, 2, 3, 4, 1}, false},
      {"expected counts of no margins",
       {{4, 4, 4, 4, 4, 4}, 9, 1, {1, 2, 3, 1.5, 2.5, 0.5, 3, 2, 1, 2.5, 1.5, 3.5}},
       {1, 2, 3, 1, 2, 0}, false},
      {"empty columns", {{3, 0, 4, 2, 0, 5}, 6, 2, {}}, {1, 0, 2, 0, 0, 3}, true},
      {"columns of one", {std::vector<int>(30, 1), 12, 2, {}},
       {1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double observed = statistic_of(c.margins, c.first);
    // The observed value, one within the tolerance of it, and one between
    // the values tables take; centres on either side.
    for (double x : {observed, observed + 1e-9, 0.93 * observed + 0.05}) {
      for (double d : {observed, 0.8 * observed}) {
        for (int h : {0, 1, 2}) {
          const contingency::CtWalk how{x, d, h};
          const Solved want = solve(c.margins, how, Method::reference);
          ASSERT_TRUE(want.ok) << want.message;
          for (Method method : {Method::stage, Method::listed}) {
            const Solved got = solve(c.margins, how, method);
            ASSERT_TRUE(got.ok) << got.message;
            SCOPED_TRACE(method == Method::stage ? "stage walk" : "listed pasts");
            SCOPED_TRACE("x " + std::to_string(x) + ", d " + std::to_string(d) + ", H " +
                         std::to_string(h));
            expect_same_shares(got.results, want.results);
            const bool arrays = got.stats.lattice_stages > 0;
            EXPECT_EQ(arrays, method == Method::stage && c.lattice);
            if (method == Method::stage && c.lists_between) {
              EXPECT_LT(got.stats.lattice_stages, c.margins.totals.size() - 1);
            }
          }
        }
      }
    }
  }
}

// The native tails of every table: below, within and above the tolerance
// of x, and at least |x - d| - F from d.
std::vector<double> native_expected(const std::vector<Table>& tables, double x, double d) {
  const double f = std::sqrt(2.23e-16);
  double below = 0, equal = 0, above = 0, two = 0;
  for (const Table& t : tables) {
    (t.statistic < x - f ? below : t.statistic > x + f ? above : equal) += t.probability;
    if (std::abs(t.statistic - d) >= std::abs(x - d) - f) two += t.probability;
  }
  return {below, equal, above, two};
}

TEST_F(ExactCt, NativeTailsAgreeWithEveryTableEnumerated) {
  // The cells of the native tails, with saddle-point weights or the entry's,
  // over arrays and lists of pasts, against every table.
  const OracleCase cases[] = {
      {"2 x 2", {4, 4}, 4, 1, {}},
      {"three columns of 2, linear", {2, 2, 2}, 3, 2, {}},
      {"single column, linear", {5}, 2, 2, {0.5}},
      {"b = 0", {2, 3, 1}, 0, 2, {}},
      {"b = N", {2, 3, 1}, 6, 2, {}},
      {"rising totals", {1, 2, 3, 4, 5}, 7, 1, {}},
      {"equal totals, tied scores", {3, 3, 3, 3, 3, 3}, 9, 2, {0, 1, 1, 2, 3, 5}},
      {"fractional and negative scores", {2, 3, 2, 4}, 5, 2, {0.5, -1.25, 2, 3.75}},
      {"irrational scores", {3, 2, 4, 1, 3}, 6, 2, {1, 1.4142135623730951, 1.7320508075688772, 2, 2.23606797749979}},
      {"N = 25", {5, 6, 4, 7, 3}, 12, 1, {}},
      {"N = 25, linear", {5, 6, 4, 7, 3}, 12, 2, {}},
  };
  for (const OracleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Margins m{c.totals, c.b, c.statistic, c.coefficients};
    const auto coefficients = coefficients_of(m);
    const auto tables = every_table(c.b, c.totals, c.statistic, coefficients);
    std::vector<double> values;
    for (const Table& t : tables) values.push_back(t.statistic);
    std::sort(values.begin(), values.end());
    double mean = 0;
    for (const Table& t : tables) mean += t.statistic * t.probability;
    for (double x : {values.front(), values[values.size() / 3], values.back(), mean + 0.01,
                     values.back() + 1}) {
      for (double d : {mean, x, values.front()}) {
        const auto want = native_expected(tables, x, d);
        for (auto weights : {contingency::CtWeights::saddle_point, contingency::CtWeights::log_gamma}) {
          for (Method method : {Method::stage, Method::listed}) {
            for (auto rule : {contingency::CtTailRule::one_sided, contingency::CtTailRule::every_tail}) {
              contingency::CtWalk how{x, d, 0, rule};
              const Solved got = solve(m, how, method, frame::kWorkingMemoryCeiling, 60, weights);
              ASSERT_TRUE(got.ok) << got.message;
              SCOPED_TRACE("x " + std::to_string(x) + ", d " + std::to_string(d));
              EXPECT_NEAR(got.shares.left, want[0], 1e-12);
              EXPECT_NEAR(got.shares.point, want[1], 1e-12);
              EXPECT_NEAR(got.shares.right, want[2], 1e-12);
              if (rule == contingency::CtTailRule::every_tail) {
                EXPECT_NEAR(got.shares.two_sided, want[3], 1e-12);
              }
            }
          }
        }
      }
    }
  }
}

// Finite scores whose sums pass the range of a double: the pasts that reach
// infinity are kept apart, as the pool walk keeps them, and the walk ends.
TEST_F(ExactCt, PastsAtInfinityEndTheWalk) {
  const Margins m{{8, 8, 1, 1, 1}, 12, 2, {2, 6, 1e308, 1e308, 1e308}};
  for (double x : {1e308, 50.0}) {
    for (double d : {40.0, std::numeric_limits<double>::infinity()}) {
      for (int h : {0, 1, 2}) {
        SCOPED_TRACE("x " + std::to_string(x) + ", d " + std::to_string(d) + ", H " +
                     std::to_string(h));
        const contingency::CtWalk how{x, d, h};
        const Solved want = solve(m, how, Method::reference);
        ASSERT_TRUE(want.ok) << want.message;
        for (Method method : {Method::stage, Method::listed}) {
          const Solved got = solve(m, how, method);
          ASSERT_TRUE(got.ok) << got.message;
          expect_same_shares(got.results, want.results);
        }
      }
    }
  }
}

// The smallest, the mean and the largest statistic of the tables of these
// margins, from the stage walk's network.
struct Spread {
  double lowest, mean, highest;
};
Spread spread_of(const Margins& m) {
  const auto coefficients = coefficients_of(m);
  const auto net = build(m.totals, m.b, m.statistic, coefficients);
  const double n = std::accumulate(m.totals.begin(), m.totals.end(), 0.0);
  double mean = 0;
  for (std::size_t j = 0; j < m.totals.size(); ++j) {
    const double share = m.totals[j] * m.b / n;  // E x_j
    if (m.statistic == 2) {
      mean += share * coefficients[j];
    } else {
      // E (x - E1)^2 = the hypergeometric variance.
      const double var = share * (1 - m.totals[j] / n) * (n - m.b) / std::max(n - 1, 1.0);
      mean += var / coefficients[j] + var / coefficients[m.totals.size() + j];
    }
  }
  return {net.stages.front().shortest.front(), mean, net.stages.front().longest.front()};
}

TEST_F(ExactCt, TwoSidedWalkHoldsOnlyTheBandsAtTheBoundaries) {
  // Partial tables whose completions all lie well inside the distance from
  // the centre can only end on the point; the walk settles them at once and
  // keeps the bands at the two boundaries. Centres at the mean (two bands, a
  // wide middle) and at either end (one band), observed values far out and
  // near the centre; H = 2 settles the middle and both outsides alike.
  std::vector<int> twenty, nine;
  std::vector<double> roots;
  for (int j = 0; j < 8; ++j) roots.push_back(std::sqrt(j + 2.0));
  const struct {
    const char* name;
    Margins margins;
  } cases[] = {
      {"2 x 20, N = 200, linear", trend(20, 10, 2, twenty)},
      {"2 x 9, N = 180, chi-square", trend(9, 20, 1, nine)},
      {"irrational scores", {{5, 3, 6, 4, 7, 2, 5, 4}, 14, 2, roots}},
      {"unequal totals, chi-square", {{3, 7, 2, 9, 4, 6, 5, 8, 1, 6}, 25, 1, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Spread t = spread_of(c.margins);
    const double width = t.highest - t.lowest;
    for (double d : {t.mean, t.lowest, t.highest}) {
      for (double x : {t.lowest + 0.05 * width, t.highest - 0.1 * width, t.mean + 0.02 * width}) {
        SCOPED_TRACE("x " + std::to_string(x) + ", d " + std::to_string(d));
        for (int h : {1, 2}) {
          const Solved want = solve(c.margins, {x, d, h}, Method::reference);
          ASSERT_TRUE(want.ok) << want.message;
          const Solved got = solve(c.margins, {x, d, h}, Method::stage);
          ASSERT_TRUE(got.ok) << got.message;
          expect_same_shares(got.results, want.results);
        }
        // What the two-sided walk holds is what one-sided walks at its two
        // boundaries hold.
        const Solved two = solve(c.margins, {x, d, 1}, Method::stage);
        const Solved near = solve(c.margins, {x, 0, 0}, Method::stage);
        const Solved far = solve(c.margins, {2 * d - x, 0, 0}, Method::stage);
        EXPECT_LE(two.stats.states, near.stats.states + far.stats.states);
      }
    }
  }
}

// ln C(n, k) in long double.
long double ln_choose(int n, int k) {
  return std::lgamma(n + 1.0L) - std::lgamma(k + 1.0L) - std::lgamma(n - k + 1.0L);
}

TEST_F(ExactCt, AnswersMarginsPastTheOldStores) {
  // Where the pool walk stopped: 999 nodes a stage and C(2000, 999) past the
  // range of a double; 2 x 50 with N = 1500. One column carries all the
  // statistic, so T is hypergeometric: P(T = k) = C(K, k) C(N - K, b - k) / C(N, b).
  const struct {
    const char* name;
    Margins margins;
    int big;  // the column of score 1 and its total K
    double x, d;
    int h;
  } cases[] = {
      {"C(2000, 999)", {{1000, 1000}, 999, 2, {0, 1}}, 1000, 500, 0, 0},
      {"C(2000, 999), two-sided", {{1000, 1000}, 999, 2, {0, 1}}, 1000, 520, 499.5, 1},
      {"2 x 50, N = 1500", {std::vector<int>(50, 30), 750, 2, [] {
                              std::vector<double> s(50, 0.0);
                              s.back() = 1;
                              return s;
                            }()},
       30, 19, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = std::accumulate(c.margins.totals.begin(), c.margins.totals.end(), 0);
    const int big = c.big;
    long double left = 0, point = 0, right = 0, two = 0;
    for (int k = std::max(0, c.margins.b - (n - big)); k <= std::min(big, c.margins.b); ++k) {
      const long double p = std::exp(ln_choose(big, k) + ln_choose(n - big, c.margins.b - k) -
                                     ln_choose(n, c.margins.b));
      (k < c.x ? left : k > c.x ? right : point) += p;
      if (std::abs(k - c.d) >= std::abs(c.x - c.d)) two += p;
    }
    for (Method method : {Method::stage, Method::listed}) {
      const Solved got = solve(c.margins, {c.x, c.d, c.h}, method);
      ASSERT_TRUE(got.ok) << got.message;
      if (c.h == 0) {
        EXPECT_NEAR(got.results[0], double(left), 1e-9 * double(left));
        EXPECT_NEAR(got.results[1], double(point), 1e-9 * double(point));
        EXPECT_NEAR(got.results[2], double(right), 1e-9 * double(right));
      } else {
        EXPECT_NEAR(got.results[4], double(two), 1e-9 * double(two));
      }
    }
    EXPECT_FALSE(solve(c.margins, {c.x, c.d, c.h}, Method::reference).ok);
  }

  // 99998 arcs in a column and more: against every table.
  const Margins arcs{{454, 368, 454}, 454, 2, {1, 2.5, 3}};
  const auto tables = every_table(arcs.b, arcs.totals, 2, arcs.coefficients);
  const double x = statistic_of(arcs, {150, 120, 184});
  for (int h : {0, 1}) {
    const Solved got = solve(arcs, {x, 700, h}, Method::stage);
    ASSERT_TRUE(got.ok) << got.message;
    const auto want = expected_results(tables, 2, x, 700, h);
    for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR(got.results[k], want[k], 1e-9) << k;
  }
  EXPECT_FALSE(solve(arcs, {x, 700, 0}, Method::reference).ok);
}

TEST_F(ExactCt, StageWalkStopsAtTheBudgetAndTheMemoryCeiling) {
  // 40 columns of one observation and distinct irrational scores: with H = 2
  // nothing settles before the last column, and the open partial tables
  // double at each stage up to C(40, 20).
  std::vector<double> roots;
  for (int j = 0; j < 40; ++j) roots.push_back(std::sqrt(j + 2.0));
  const Margins open{std::vector<int>(40, 1), 20, 2, roots};

  const Solved small = solve(open, {0, 0, 2}, Method::stage, std::uint64_t{1} << 20);
  EXPECT_FALSE(small.ok);
  EXPECT_EQ(small.status, 8);
  EXPECT_TRUE(std::regex_match(
      small.message,
      std::regex("The working memory needed - [0-9]+ MiB - exceeds the maximum of 1 MiB\\.  Job "
                 "aborted\n")))
      << small.message;
  EXPECT_EQ(small.results, std::vector<double>(5, kSentinel));

  const Solved late = solve(open, {0, 0, 2}, Method::stage, frame::kWorkingMemoryCeiling, 0.05);
  EXPECT_EQ(late.status, 7);
  EXPECT_TRUE(std::regex_match(late.message,
                               std::regex("Maximum time of [0-9.]+ seconds exceeded\\.  Job aborted\n")));
  EXPECT_EQ(late.results, std::vector<double>(5, kSentinel));

  const Solved never = solve(open, {0, 0, 2}, Method::stage, frame::kWorkingMemoryCeiling, -1);
  EXPECT_EQ(never.status, 7);
  EXPECT_EQ(never.stats.states, 0);
}

TEST_F(ExactCt, LatticePastsAreTheSumsOfTheTerms) {
  const struct {
    const char* name;
    Margins margins;
    bool found;
  } cases[] = {
      {"integer scores", {{5, 8, 3, 9, 6}, 14, 2, {3, 7, 4, 10, 1}}, true},
      {"half and negative scores", {{4, 6, 3, 5}, 8, 2, {0.5, -1.5, 2, 1}}, true},
      {"chi-square, equal totals", {std::vector<int>(12, 9), 47, 1, {}}, true},
      {"chi-square, equal totals of 1", {std::vector<int>(20, 1), 7, 1, {}}, true},
      {"chi-square, unequal totals", {{3, 7, 2, 9, 4}, 11, 1, {}}, false},
      {"irrational scores", {{5, 3, 6}, 6, 2, {1, std::sqrt(2.0), std::sqrt(3.0)}}, false},
  };
  std::mt19937 random(12);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto coefficients = coefficients_of(c.margins);
    const std::vector<std::int32_t> totals(c.margins.totals.begin(), c.margins.totals.end());
    contingency::CtNetwork net;
    std::int32_t bad_x = 0;
    ASSERT_EQ(contingency::ct_build_log_network(coefficients, c.margins.b, totals,
                                                c.margins.statistic, net, &bad_x),
              0);
    const auto lattice = contingency::ct_find_lattice(net);
    ASSERT_EQ(lattice.has_value(), c.found);
    if (!lattice) continue;
    EXPECT_TRUE(lattice->recoverable);
    // Random paths: the lattice past at every stage is the sum of the terms.
    for (int path = 0; path < 200; ++path) {
      std::int32_t node = 0;
      std::int64_t index = 0;
      double sum = 0;
      for (std::size_t i = 1; i <= net.columns.size(); ++i) {
        const auto arcs = contingency::ct_arcs_from(net, i, node);
        const int x = std::uniform_int_distribution<int>(arcs.first, arcs.last)(random);
        const auto& column = net.columns[i - 1];
        const auto k = std::size_t(x - column.x_lo);
        sum += column.increment[k];
        index += lattice->step[i - 1][k];
        const std::int64_t u = net.stages[i - 1].lo + node + x;
        node = std::int32_t(u - net.stages[i].lo);
        ASSERT_NEAR(lattice->past(i, u, index), sum, lattice->error + 1e-12);
        ASSERT_EQ(lattice->index(i, u, sum), index);
      }
    }
  }
}

// --- Random tables -----------------------------------------------------------

TEST_F(ExactCt, HypergeometricDrawsFollowTheirDistribution) {
  // Counts of each value over many draws against C(K, x) C(F, D - x) / C(N, D),
  // within six standard deviations; and the mean of a draw from a billion.
  const struct {
    int successes, failures, draws;
  } cases[] = {{10, 15, 8}, {3, 40, 20}, {30, 2, 25}, {1, 1, 1}, {0, 5, 3}};
  kernel::Generators g;
  g.choice = 0;
  g.mt.initialise(99);
  double record[2] = {60, 0};
  frame::Budget budget(record);
  budget.start();
  const int n = 200000;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.successes) + " " + std::to_string(c.failures) + " " +
                 std::to_string(c.draws));
    std::vector<int> seen(std::size_t(c.successes) + 1, 0);
    for (int i = 0; i < n; ++i) {
      const auto x = contingency::ct_hypergeometric_draw(g, c.successes, c.failures, c.draws, budget);
      ASSERT_GE(x, std::max(0, c.draws - c.failures));
      ASSERT_LE(x, std::min(c.successes, c.draws));
      ++seen[std::size_t(x)];
    }
    for (int x = 0; x <= c.successes; ++x) {
      const double p = x > c.draws || c.draws - x > c.failures
                           ? 0.0
                           : std::exp(ln_choose(c.successes, x) + ln_choose(c.failures, c.draws - x) -
                                      ln_choose(c.successes + c.failures, c.draws));
      EXPECT_NEAR(seen[std::size_t(x)], n * p, 6 * std::sqrt(n * p) + 1) << x;
    }
  }
  double sum = 0;
  for (int i = 0; i < 2000; ++i) {
    sum += double(contingency::ct_hypergeometric_draw(g, 1000000000, 3000000000, 2000000000, budget));
  }
  // Mean 5e8, standard deviation about 1.1e4 a draw.
  EXPECT_NEAR(sum / 2000, 5e8, 6 * 1.1e4 / std::sqrt(2000.0));
  EXPECT_FALSE(budget.stopped());
}

}  // namespace
