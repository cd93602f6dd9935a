// The longest- and shortest-path bounds against the smallest and largest sum
// of ln x! over every table with the same totals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fisher_exact/cell_sums.hpp"
#include "fisher_exact/deviance_form.hpp"
#include "fisher_exact/oracle.hpp"
#include "fisher_exact/path_bounds.hpp"
#include "frame/call.hpp"
#include "support/library.hpp"

namespace {

using namespace tarvik::fexact;
using tarvik::testing::for_each_table;
using tarvik::testing::Rows;

std::vector<double> log_facts(int n) {
  std::vector<double> L(static_cast<std::size_t>(n) + 2);
  for (int k = 0; k <= n + 1; ++k) L[static_cast<std::size_t>(k)] = std::lgamma(k + 1.0);
  return L;
}

// Scratch as the work block sizes it for lists of up to `width` entries.
struct Scratch {
  explicit Scratch(int width, int levels)
      : ints(static_cast<std::size_t>(std::max(5 * levels + 2 * levels * width, 7 * width + 800))),
        reals(static_cast<std::size_t>(std::max(width + 401, levels))),
        view{ints, reals, width, levels} {}
  std::vector<std::int32_t> ints;
  std::vector<double> reals;
  PathScratch view;
};

struct Extremes {
  double smallest = 1e300, largest = -1e300;
};

Extremes sum_extremes(const std::vector<int>& rows, const std::vector<int>& cols) {
  Extremes e;
  for_each_table(rows, cols, [&](const Rows& t) {
    double s = 0;
    for (const auto& r : t) {
      for (int x : r) s += std::lgamma(x + 1.0);
    }
    e.smallest = std::min(e.smallest, s);
    e.largest = std::max(e.largest, s);
  });
  return e;
}

double longest(const std::vector<int>& rows, const std::vector<int>& cols, const std::vector<double>& L) {
  Scratch s(static_cast<int>(std::max(rows.size(), cols.size())), static_cast<int>(rows.size() + cols.size() + 1));
  int total = 0;
  for (int t : rows) total += t;
  std::vector<std::int32_t> a(rows.begin(), rows.end()), b(cols.begin(), cols.end());
  return f3xact(a, b, total, L, s.view);
}

double shortest(const std::vector<int>& rows, const std::vector<int>& cols, double S, const std::vector<double>& L) {
  Scratch s(static_cast<int>(std::max(rows.size(), cols.size())), static_cast<int>(rows.size() + cols.size() + 1));
  std::vector<std::int32_t> a(rows.begin(), rows.end()), b(cols.begin(), cols.end());
  return shortest_path(a, b, S, L, s.view);
}

// Random ascending totals of m rows and n columns with a common sum.
void random_margins(std::mt19937& rng, int m, int n, int max_total, std::vector<int>& rows, std::vector<int>& cols) {
  const int total = 1 + static_cast<int>(rng() % static_cast<unsigned>(max_total));
  auto split = [&](int parts) {
    std::vector<int> v(static_cast<std::size_t>(parts), 0);
    for (int u = 0; u < total; ++u) ++v[rng() % static_cast<unsigned>(parts)];
    std::sort(v.begin(), v.end());
    return v;
  };
  rows = split(m);
  cols = split(n);
}

TEST(PathBounds, LongestPathIsTheSmallestSumOverAllTables) {
  const auto L = log_facts(40);
  std::mt19937 rng(7);
  for (int it = 0; it < 600; ++it) {
    const int m = 1 + static_cast<int>(rng() % 5), n = 1 + static_cast<int>(rng() % 5);
    std::vector<int> rows, cols;
    random_margins(rng, m, n, m * n > 12 ? 14 : 24, rows, cols);
    SCOPED_TRACE(::testing::PrintToString(rows) + " " + ::testing::PrintToString(cols));
    EXPECT_NEAR(longest(rows, cols, L), -sum_extremes(rows, cols).smallest, 1e-9);
  }
}

// The smallest sum of ln x! over the tables with these totals, as a min-cost
// flow: a cell's k-th unit costs ln k, a convex cost, so augmenting one unit
// at a time along a cheapest path (Bellman-Ford, for the negative residual
// costs) ends at the optimum.
double smallest_sum_by_flow(const std::vector<int>& rows, const std::vector<int>& cols) {
  const std::size_t m = rows.size(), n = cols.size();
  std::vector<std::vector<int>> x(m, std::vector<int>(n, 0));
  std::vector<int> row_left = rows, col_left = cols;
  int units = 0;
  for (int t : rows) units += t;
  // Nodes: 0 source, 1..m rows, m+1..m+n columns, m+n+1 sink.
  const std::size_t nodes = m + n + 2, sink = m + n + 1;
  for (int u = 0; u < units; ++u) {
    std::vector<double> dist(nodes, 1e300);
    std::vector<std::size_t> from(nodes, nodes);
    dist[0] = 0;
    for (std::size_t pass = 0; pass < nodes; ++pass) {
      bool changed = false;
      auto relax = [&](std::size_t a, std::size_t b, double cost) {
        if (dist[a] + cost < dist[b] - 1e-12) {
          dist[b] = dist[a] + cost;
          from[b] = a;
          changed = true;
        }
      };
      for (std::size_t i = 0; i < m; ++i) {
        if (row_left[i] > 0) relax(0, 1 + i, 0);
        for (std::size_t j = 0; j < n; ++j) {
          relax(1 + i, 1 + m + j, std::log(x[i][j] + 1.0));
          if (x[i][j] > 0) relax(1 + m + j, 1 + i, -std::log(static_cast<double>(x[i][j])));
        }
      }
      for (std::size_t j = 0; j < n; ++j) {
        if (col_left[j] > 0) relax(1 + m + j, sink, 0);
      }
      if (!changed) break;
    }
    for (std::size_t b = sink; b != 0; b = from[b]) {
      const std::size_t a = from[b];
      if (a == 0) {
        --row_left[b - 1];
      } else if (b == sink) {
        --col_left[a - 1 - m];
      } else if (a <= m) {
        ++x[a - 1][b - 1 - m];
      } else {
        --x[b - 1][a - 1 - m];
      }
    }
  }
  double s = 0;
  for (const auto& r : x) {
    for (int v : r) s += std::lgamma(v + 1.0);
  }
  return s;
}

TEST(PathBounds, LongestPathOnLargerTablesIsTheConvexFlowOptimum) {
  // Sizes whose row splits leave columns empty, where an unguarded split
  // window reaches past a column total, and sizes with hundreds of distinct
  // remainders after a row, which the search keeps however many there are.
  const auto L = log_facts(400);
  std::mt19937 rng(5);
  for (int it = 0; it < 300; ++it) {
    const int m = 2 + static_cast<int>(rng() % 7), n = 2 + static_cast<int>(rng() % 7);
    std::vector<int> rows, cols;
    random_margins(rng, m, n, 10 + static_cast<int>(rng() % 120), rows, cols);
    SCOPED_TRACE(::testing::PrintToString(rows) + " " + ::testing::PrintToString(cols));
    EXPECT_NEAR(longest(rows, cols, L), -smallest_sum_by_flow(rows, cols), 1e-9);
  }
}

TEST(PathBounds, ShortestPathNeverCutsOffATable) {
  // The driver drops a path only beyond this bound, so it must not be below
  // minus the largest sum; when it is not the trivial -S it is exact.
  const auto L = log_facts(40);
  std::mt19937 rng(11);
  for (int it = 0; it < 600; ++it) {
    const int m = 1 + static_cast<int>(rng() % 5), n = 1 + static_cast<int>(rng() % 5);
    std::vector<int> rows, cols;
    random_margins(rng, m, n, m * n > 12 ? 14 : 24, rows, cols);
    double S = 0;
    for (int t : cols) S += L[static_cast<std::size_t>(t)];
    SCOPED_TRACE(::testing::PrintToString(rows) + " " + ::testing::PrintToString(cols));
    const double bound = shortest(rows, cols, S, L);
    const double largest = sum_extremes(rows, cols).largest;
    EXPECT_LE(bound, -largest + 1e-9);
    if (bound != -S && m * n != 4) {
      EXPECT_NEAR(bound, -largest, 1e-9);
    }
  }
}

TEST(PathBounds, HandComputedValues) {
  const auto L = log_facts(60);
  // Two by two, rows (2, 3), columns (2, 3): the longest path fills x = 1;
  // the shortest uses the larger totals in all three terms.
  EXPECT_NEAR(longest({2, 3}, {2, 3}, L), -std::log(2.0), 1e-14);
  EXPECT_NEAR(shortest({2, 3}, {2, 3}, L[2] + L[3], L), -2 * std::log(6.0), 1e-14);
  // One row or one column: minus the sum over the other margin.
  using Bound = double (*)(const std::vector<int>&, const std::vector<int>&, const std::vector<double>&);
  const Bound bounds[] = {
      [](const std::vector<int>& r, const std::vector<int>& c, const std::vector<double>& l) { return longest(r, c, l); },
      [](const std::vector<int>& r, const std::vector<int>& c, const std::vector<double>& l) {
        return shortest(r, c, 1e9, l);
      }};
  for (Bound f : bounds) {
    EXPECT_NEAR(f({9}, {2, 3, 4}, L), -(L[2] + L[3] + L[4]), 1e-14);
    EXPECT_NEAR(f({1, 3, 5}, {9}, L), -(L[1] + L[3] + L[5]), 1e-14);
  }
  // Equal rows and columns divisible by them: the even spread is optimal.
  EXPECT_NEAR(longest({10, 10, 10}, {3, 6, 9, 12}, L), -3 * (L[1] + L[2] + L[3] + L[4]), 1e-12);
  // S no larger than the first greedy filling: -S at once.
  EXPECT_EQ(shortest({2, 3, 4}, {1, 3, 5}, 1.0, L), -1.0);
}

TEST(PathBounds, OptimalBoundAndReduceSorted) {
  const auto L = log_facts(30);
  std::vector<std::int32_t> work(30);
  const std::vector<std::int32_t> even_rows = {5, 5}, cols = {4, 6};
  double value = 1.0;
  ASSERT_TRUE(optimal_bound(even_rows, cols, value, L, work));
  EXPECT_NEAR(value, 1.0 + 2 * L[2] + 2 * L[3], 1e-14);
  // Rows (1, 9) cannot take columns spread as (2, 2) and (3, 3).
  const std::vector<std::int32_t> skewed = {1, 9};
  value = 1.0;
  EXPECT_FALSE(optimal_bound(skewed, cols, value, L, work));
  EXPECT_EQ(value, 1.0);

  const struct {
    std::vector<std::int32_t> list;
    std::int32_t value;
    std::size_t position;
    std::vector<std::int32_t> out;
  } cases[] = {
      {{9, 7, 5, 3}, 4, 1, {9, 5, 4, 3}},
      {{9, 7, 5, 3}, 1, 0, {7, 5, 3, 1}},
      {{9, 7, 5, 3}, 8, 0, {8, 7, 5, 3}},
      {{9, 7, 7, 3}, 7, 0, {7, 7, 7, 3}},
      {{4}, 2, 0, {2}},
  };
  for (const auto& c : cases) {
    std::vector<std::int32_t> out(c.list.size(), -1);
    reduce_sorted(c.list, c.value, c.position, out);
    EXPECT_EQ(out, c.out);
  }
}

TEST(PathBounds, ManyStatesPerRowAndLargeRemainders) {
  // The search once kept at most 200 distinct remainders of the column totals
  // after a row ("Stack length exceeded in f3xact.") and named a remainder by
  // a 32-bit number that wrapped for large totals ("Bug in FEXACT: gave
  // negative key."), or, wrapping to a positive number, stood for another
  // remainder. Now it keeps them all, as they are.
  const auto L = log_facts(9000);
  const struct {
    std::vector<int> rows, cols;
  } cases[] = {
      {{5, 6, 8, 8, 13, 15}, {3, 5, 9, 12, 12, 14}},                   // > 200 states per row
      {{12, 12, 14, 14, 16, 18, 19}, {9, 11, 12, 14, 17, 17, 25}},      // 26^7 > 2^32
      {{2181, 2187, 2218, 2263}, {2927, 2935, 2987}},                   // remainders near 3000
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.rows) + " " + ::testing::PrintToString(c.cols));
    EXPECT_NEAR(longest(c.rows, c.cols, L), -smallest_sum_by_flow(c.rows, c.cols), 1e-9);
  }
}

TEST(CellSums, LeastIsExactAndTheGreatestIsBracketed) {
  // Against every table on small totals: the flow's least sum is the
  // smallest, and the greatest lies between a table's value and the ceiling.
  const auto L = log_facts(40);
  std::mt19937 rng(31);
  CellSums sums;
  for (int it = 0; it < 600; ++it) {
    const int m = 1 + static_cast<int>(rng() % 5), n = 1 + static_cast<int>(rng() % 5);
    std::vector<int> rows, cols;
    random_margins(rng, m, n, m * n > 12 ? 14 : 24, rows, cols);
    SCOPED_TRACE(::testing::PrintToString(rows) + " " + ::testing::PrintToString(cols));
    const std::vector<std::int32_t> a(rows.begin(), rows.end()), b(cols.begin(), cols.end());
    const Extremes want = sum_extremes(rows, cols);
    EXPECT_NEAR(sums.least(a, b, L), want.smallest, 1e-9);
    EXPECT_GE(CellSums::most_ceiling(a, b, L), want.largest - 1e-9);
    EXPECT_LE(sums.greedy_table(a, b, L), want.largest + 1e-9);
  }
  // Rows (2, 3), columns (2, 3): both columns fit the row of 3, the table
  // (2, 0; 0, 3) reaches that, so ceiling and table meet at ln 12.
  const std::vector<std::int32_t> two_three = {2, 3};
  EXPECT_NEAR(CellSums::most_ceiling(two_three, two_three, L), std::log(12.0), 1e-14);
  EXPECT_NEAR(sums.greedy_table(two_three, two_three, L), std::log(12.0), 1e-14);
}

TEST(CellSums, LeastStopsOnceItsBudgetHasStopped) {
  // One unit at a time, the flow's work grows with the total: it reads the
  // clock as it routes rather than only between the network's arcs.
  const auto L = log_facts(30001);
  const std::vector<std::int32_t> rows = {10000, 10000, 10000}, cols = {7000, 11000, 12000};
  tarvik::frame::Budget budget(1e-9, tarvik::frame::kWorkingMemoryCeiling);
  CellSums sums;
  EXPECT_TRUE(std::isnan(sums.least(rows, cols, L, &budget)));
  EXPECT_EQ(budget.end(), tarvik::frame::End::time_limit);
}

TEST(CellSums, BoundsOnTheDevianceFormAgainstEveryTable) {
  // The native walk's table, ln k! - k ln m + m, read less its value at 0:
  // convex but falling below the mean cell m, so no bound may lean on ln k!
  // rising (a 2 x 2 shortcut of the shortest path did, and cut off tables).
  std::mt19937 rng(41);
  CellSums sums;
  for (const double m : {0.4, 2.0, 7.5}) {
    std::vector<double> L(30);
    fill_deviance_log_factorials(L, m);
    for (int it = 0; it < 300; ++it) {
      const int r = 1 + static_cast<int>(rng() % 4), c = 1 + static_cast<int>(rng() % 4);
      std::vector<int> rows, cols;
      random_margins(rng, r, c, r * c > 9 ? 14 : 24, rows, cols);
      SCOPED_TRACE(::testing::PrintToString(rows) + " " + ::testing::PrintToString(cols) + " " + std::to_string(m));
      Extremes want;
      for_each_table(rows, cols, [&](const Rows& t) {
        double sum = 0;
        for (const auto& row : t) {
          for (int x : row) sum += L[static_cast<std::size_t>(x)] - m;
        }
        want.smallest = std::min(want.smallest, sum);
        want.largest = std::max(want.largest, sum);
      });
      const std::vector<std::int32_t> a(rows.begin(), rows.end()), b(cols.begin(), cols.end());
      Scratch scratch(std::max(r, c), r + c + 1);
      double S = 0;
      for (int t : cols) S += L[static_cast<std::size_t>(t)] - m;
      const double shortest_path_bound = shortest_path(a, b, S, L, scratch.view, m);
      EXPECT_LE(shortest_path_bound, -want.largest + 1e-9);
      if (shortest_path_bound != -S) {
        EXPECT_NEAR(shortest_path_bound, -want.largest, 1e-9);
      }
      EXPECT_NEAR(sums.least(a, b, L) - r * c * m, want.smallest, 1e-9);  // over every cell
      EXPECT_GE(CellSums::most_ceiling(a, b, L, m), want.largest - 1e-9);
      EXPECT_LE(sums.greedy_table(a, b, L, m), want.largest + 1e-9);
    }
  }
}

TEST(CellSums, LeastMatchesTheLongestPathOnLargerTables) {
  const auto L = log_facts(400);
  std::mt19937 rng(37);
  CellSums sums;  // reused, as the network reuses it
  for (int it = 0; it < 300; ++it) {
    const int m = 2 + static_cast<int>(rng() % 7), n = 2 + static_cast<int>(rng() % 7);
    std::vector<int> rows, cols;
    random_margins(rng, m, n, 10 + static_cast<int>(rng() % 150), rows, cols);
    SCOPED_TRACE(::testing::PrintToString(rows) + " " + ::testing::PrintToString(cols));
    const std::vector<std::int32_t> a(rows.begin(), rows.end()), b(cols.begin(), cols.end());
    EXPECT_NEAR(sums.least(a, b, L), -longest(rows, cols, L), 1e-9);
  }
}

}  // namespace
