// The sum over every table against the enumeration oracle and against the
// network, which stays the path for margins of many tables.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "fisher_exact/fast_network.hpp"
#include "fisher_exact/few_tables.hpp"
#include "fisher_exact/oracle.hpp"
#include "fisher_exact/problem.hpp"
#include "frame/budget.hpp"

namespace {

using tarvik::testing::even_table;
using tarvik::testing::Rows;

std::vector<std::int32_t> by_rows(const Rows& t) {
  std::vector<std::int32_t> cells;
  for (const auto& row : t) cells.insert(cells.end(), row.begin(), row.end());
  return cells;
}

void margins(const Rows& t, std::vector<std::int32_t>& rows, std::vector<std::int32_t>& cols) {
  rows.assign(t.size(), 0);
  cols.assign(t[0].size(), 0);
  for (std::size_t i = 0; i < t.size(); ++i) {
    for (std::size_t j = 0; j < t[0].size(); ++j) {
      rows[i] += t[i][j];
      cols[j] += t[i][j];
    }
  }
}

double few_tables(const Rows& t) {
  tarvik::frame::Budget budget(std::numeric_limits<double>::infinity(), tarvik::frame::kWorkingMemoryCeiling);
  const auto sum = tarvik::fexact::few_tables_pvalue(t.size(), t[0].size(), by_rows(t), budget);
  EXPECT_TRUE(sum.ending.complete());
  return sum.p_value;
}

// The native face's network: the deviance form, square tables walked
// transposed where cheaper.
double network(const Rows& t) {
  const auto r = static_cast<std::int32_t>(t.size()), c = static_cast<std::int32_t>(t[0].size());
  std::int32_t total = 0;
  const std::vector<std::int32_t> cells = tarvik::testing::column_major(t, total);
  tarvik::fexact::ProblemOptions options;
  options.log_factorials = tarvik::fexact::LogFactorials::deviance;
  options.transpose_square = true;
  tarvik::frame::Budget budget(std::numeric_limits<double>::infinity(), tarvik::frame::kWorkingMemoryCeiling);
  tarvik::fexact::Problem problem;
  EXPECT_TRUE(tarvik::fexact::build_problem({r, c, cells, total}, options, budget, {}, problem).complete());
  const auto outcome = tarvik::fexact::fast_network(problem, budget);
  EXPECT_TRUE(outcome.ending.complete());
  return outcome.p_value;
}

TEST(FewTables, CountBoundHoldsEveryTable) {
  std::mt19937 rng(5);
  for (int it = 0; it < 200; ++it) {
    const Rows t = even_table(2 + static_cast<int>(rng() % 3), 2 + static_cast<int>(rng() % 3),
                              1 + static_cast<int>(rng() % 14), static_cast<unsigned>(rng()));
    std::vector<std::int32_t> rows, cols;
    margins(t, rows, cols);
    const std::vector<int> row_totals(rows.begin(), rows.end()), col_totals(cols.begin(), cols.end());
    std::uint64_t count = 0;
    tarvik::testing::for_each_table(row_totals, col_totals, [&](const Rows&) { ++count; });
    SCOPED_TRACE(::testing::PrintToString(t));
    EXPECT_GE(tarvik::fexact::table_count_bound(rows, cols, 1u << 30), count);
    // Past a cap below the count, the bound says so.
    if (count > 1) {
      EXPECT_GT(tarvik::fexact::table_count_bound(rows, cols, count - 1), count - 1);
    }
  }
  // Two rows, the first of one count: one table per column it may sit in.
  const std::vector<std::int32_t> rows = {1, 99}, cols = {10, 20, 30, 40};
  EXPECT_EQ(tarvik::fexact::table_count_bound(rows, cols, 1000), 4u);
}

TEST(FewTables, SumsTheEnumerationsAnswer) {
  const std::vector<Rows> cases = {
      {{1, 2, 3}, {4, 5, 6}},
      {{5, 0}, {0, 3}, {2, 2}, {1, 4}},
      {{2, 0, 1}, {1, 3, 0}, {0, 1, 4}},
      {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}},  // the most probable table: every table counts
      {{7, 0, 0}, {0, 6, 0}, {0, 0, 5}},  // the least probable: itself and its ties
      {{0, 3, 1, 4, 2, 0}, {2, 1, 0, 0, 3, 5}},
      {{1, 0, 2, 1}, {0, 3, 1, 0}, {2, 1, 0, 1}, {1, 1, 1, 2}},
      {{3, 0, 0, 1}, {0, 2, 0, 0}, {0, 0, 4, 0}, {1, 0, 0, 3}, {0, 1, 1, 0}},
  };
  for (const Rows& t : cases) {
    SCOPED_TRACE(::testing::PrintToString(t));
    const double want = std::min(1.0, tarvik::testing::fisher_oracle(t).p_value);
    EXPECT_NEAR(few_tables(t), want, 1e-13 * want);
  }
}

TEST(FewTables, AgreesWithTheNetworkOnMarginsOfManyTables) {
  // Margins where the network answers (and keeps some twelve digits): the
  // same tables summed one by one.
  std::vector<Rows> cases = {{{90, 60, 30, 10}, {70, 50, 40, 20}}, {{12, 3, 8}, {2, 40, 5}, {9, 1, 30}}};
  for (unsigned seed = 1; seed <= 3; ++seed) {
    cases.push_back(even_table(3, 4, 60, seed));
    cases.push_back(even_table(2, 7, 90, seed));
    cases.push_back(even_table(4, 4, 36, seed));
  }
  for (const Rows& t : cases) {
    SCOPED_TRACE(::testing::PrintToString(t));
    const double want = network(t);
    EXPECT_NEAR(few_tables(t), want, 1e-11 * want);
  }
}

TEST(FewTables, TermsFormedOncePerFirstCellGiveThePlainSum) {
  // On two rows (or two columns, listed as rows) each column's terms are
  // formed ahead: the same terms, in the same order, so the same bits.
  std::vector<Rows> cases = {{{20, 5, 3}, {2000, 13, 7}}, {{3, 40}, {9, 2}, {0, 31}, {12, 12}}};
  for (unsigned seed = 1; seed <= 4; ++seed) {
    cases.push_back(even_table(2, 5, 60, seed));
    cases.push_back(even_table(4, 2, 50, seed));
  }
  for (const Rows& t : cases) {
    SCOPED_TRACE(::testing::PrintToString(t));
    tarvik::frame::Budget budget(std::numeric_limits<double>::infinity(), tarvik::frame::kWorkingMemoryCeiling);
    const std::vector<std::int32_t> cells = by_rows(t);
    const auto plain = tarvik::fexact::few_tables_pvalue(t.size(), t[0].size(), cells, budget, false);
    const auto formed = tarvik::fexact::few_tables_pvalue(t.size(), t[0].size(), cells, budget, true);
    EXPECT_EQ(formed.p_value, plain.p_value);
    const double want = std::min(1.0, tarvik::testing::fisher_oracle(t).p_value);
    EXPECT_NEAR(formed.p_value, want, 1e-11 * want);  // the oracle's ln k! keeps some 1e-12
  }
}

TEST(FewTables, StopsOnceItsBudgetHasStopped) {
  tarvik::frame::Budget budget(1e-9, tarvik::frame::kWorkingMemoryCeiling);
  const Rows t = even_table(4, 4, 60, 1);
  const auto sum = tarvik::fexact::few_tables_pvalue(4, 4, by_rows(t), budget);
  EXPECT_EQ(sum.ending.end, tarvik::frame::End::time_limit);
}

}  // namespace
