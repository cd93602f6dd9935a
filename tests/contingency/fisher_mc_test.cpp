// The Monte Carlo Fisher test: table probabilities, random tables, the entry's
// draw sequence, its estimate against the exact p-value, its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

#include "frame/counts.hpp"
#include "contingency/draw_random_table.hpp"
#include "contingency/table_probability.hpp"
#include "frame/state.hpp"
#include "kernel/generators.hpp"
#include "kernel/saddle_point.hpp"
#include "kernel/sampling.hpp"
#include "kernel/tolerance.hpp"
#include "support/library.hpp"
#include "support/stack.hpp"
#include "table_oracle.hpp"
#include "tarvik.h"

namespace {

using namespace tarvik;
using tarvik::testing::all_tables;
using tarvik::testing::Cells;
using tarvik::testing::exact_probability;
using tarvik::testing::StatusArgs;
using Counts = std::vector<std::int32_t>;

// The oracle enumerates tables as plain int, while the contingency code takes 32-bit counts; this
// converts cells and margins between the two without reordering them.
Counts counts_of(const std::vector<int>& v) { return Counts(v.begin(), v.end()); }

// Cells run row by row with c to a row, so cell k lies in row k / c: with c = 3, cell 4 is in row
// 1. The length must be a whole multiple of a nonzero c; 5 cells at c = 3 would give one sum and
// then write to a second.
std::vector<int> row_sums(const Cells& cells, std::size_t c) {
  std::vector<int> sums(cells.size() / c, 0);
  for (std::size_t k = 0; k < cells.size(); ++k) sums[k / c] += cells[k];
  return sums;
}

// The remainder k % c is the column, so with c = 3 cell 4 adds to column 1.
std::vector<int> column_sums(const Cells& cells, std::size_t c) {
  std::vector<int> sums(c, 0);
  for (std::size_t k = 0; k < cells.size(); ++k) sums[k % c] += cells[k];
  return sums;
}

// Uses the same generator choice, 2, that the FisherMc fixture selects through randtype. With an
// equal seed, a generator made here can therefore be stepped beside the entry and compared with it
// draw for draw.
kernel::Generators seeded_mt(double seed) {
  kernel::Generators g;
  g.choice = 2;
  kernel::seed_generators(g, tarvik::frame::to_count(seed));
  return g;
}

// A random table exactly as the labels' cross-tabulation makes it: column
// labels in column order, row labels in row order, the column labels
// permuted, and every cell counted over all N positions.
Counts cross_tabulated(kernel::Generators& g, const Counts& rows, const Counts& columns) {
  const int n = std::accumulate(rows.begin(), rows.end(), 0);
  // Labels count from 1, so a position left at 0 belongs to no row or column.
  std::vector<int> column_label(static_cast<std::size_t>(n), 0), row_label(column_label);
  int k = 0;
  for (std::size_t j = 0; j < columns.size(); ++j) {
    // n comes from the row totals alone; the check on k keeps larger column totals from writing
    // past the labels. The row loop below needs no such check, since its totals add up to n.
    for (int t = 0; t < columns[j] && k < n; ++t) {
      column_label[static_cast<std::size_t>(k++)] = int(j) + 1;
    }
  }
  k = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (int t = 0; t < rows[i]; ++t) row_label[static_cast<std::size_t>(k++)] = int(i) + 1;
  }
  std::vector<std::int32_t> p(static_cast<std::size_t>(n));
  // The only step here that uses random numbers: one call advances g by exactly one permutation of
  // n positions, whatever the shape of the table. The entries of p serve as zero-based indices
  // into the column labels.
  kernel::random_permutation(g, n, p);
  Counts cells(rows.size() * columns.size(), 0);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < columns.size(); ++j) {
      // Position m keeps its row label and takes the column label found at p[m]. Rescanning all
      // positions for each cell is slow, but it leaves the oracle with no shortcut that could hide
      // a mistake.
      for (std::size_t m = 0; m < p.size(); ++m) {
        const int column = column_label[static_cast<std::size_t>(p[m])];
        if (row_label[m] == int(i) + 1 && column == int(j) + 1) {
          ++cells[i * columns.size() + j];
        }
      }
    }
  }
  return cells;
}

// Equal tables do not prove equal consumption of random numbers; equal words and index do, for
// generators that draw from mt.
bool same_state(const kernel::Generators& a, const kernel::Generators& b) {
  return a.mt.word == b.mt.word && a.mt.index == b.mt.index;
}

TEST(TableProbability, IsTheHypergeometricProbability) {
  // [[3,1],[1,3]]: C(4,3) C(4,1) / C(8,4) = 16/70; [[1,2,0],[0,1,2]] with
  // rows (3,3), columns (1,3,2): 3!3!1!3!2! / (6! 2! 2!) = 0.15.
  EXPECT_NEAR(contingency::table_probability(Counts{3, 1, 1, 3}, Counts{4, 4}, Counts{4, 4}),
              16.0 / 70, 1e-10);
  EXPECT_NEAR(contingency::table_probability(Counts{1, 2, 0, 0, 1, 2}, Counts{3, 3},
                                             Counts{1, 3, 2}),
              0.15, 1e-10);
  // Over every table of a 3 x 3 margin: each as the oracle has it, and all
  // together 1.
  const std::vector<int> rows{3, 4, 2}, columns{2, 5, 2};
  // The object is built once from the margins and then applied to each table; the free function
  // takes the margins anew every time. Both must give the same double, hence the exact comparison
  // inside the loop.
  const contingency::TableProbability probability(counts_of(rows), counts_of(columns));
  double total = 0;
  for (const Cells& t : all_tables(rows, columns)) {
    const double p = probability(counts_of(t));
    // The bound scales with p, so a rare table is held to the same relative accuracy as a common
    // one.
    EXPECT_NEAR(p, exact_probability(t, rows, columns), 1e-10 * p);
    EXPECT_EQ(p, contingency::table_probability(counts_of(t), counts_of(rows), counts_of(columns)));
    total += p;
  }
  EXPECT_NEAR(total, 1.0, 1e-9);
}

TEST(DrawRandomTable, IsTheCrossTabulationOfThePermutedLabels) {
  const struct {
    Counts rows, columns;
  } cases[] = {
      {{4, 4}, {4, 4}},
      {{3, 0, 5}, {2, 0, 1, 5}},  // empty rows and columns
      {{1, 7, 2, 5}, {6, 3, 6}},
      {{9}, {2, 3, 4}},           // a single row
      {{0, 0}, {0, 0, 0}},        // no observations
  };
  for (const auto& c : cases) {
    // Two copies of one state: g is advanced by the code under test and oracle by the
    // cross-tabulation, so they stay equal only while both use the same random numbers.
    kernel::Generators g = seeded_mt(17), oracle = g;
    contingency::RandomTables tables(c.rows, c.columns);
    // Starting at -1 exposes a cell that is never written, and reusing the buffer for each draw
    // exposes counts that are added to the previous table instead of replacing it.
    Counts cells(c.rows.size() * c.columns.size(), -1);
    for (int draw = 0; draw < 40; ++draw) {
      tables.draw(g, cells);
      ASSERT_EQ(cells, cross_tabulated(oracle, c.rows, c.columns));
      ASSERT_TRUE(same_state(g, oracle));  // one permutation of N per table
    }
    // The one-call form continues from the state the 40 draws left behind, so it has to match the
    // oracle's 41st table.
    contingency::draw_random_table(g, c.rows, c.columns, cells);
    EXPECT_EQ(cells, cross_tabulated(oracle, c.rows, c.columns));
  }
}

// Holds everything the entry writes. The results and the second budget slot start at -1, a value
// that shows whether the entry touched them; the first budget slot is the time limit in seconds.
struct FisherCall {
  std::vector<double> results{-1, -1};
  StatusArgs args;
  double budget[2] = {60, -1};
};

// Passes the margins and dimensions exactly as given, even when they contradict the cells, which
// the refusal cases rely on. Scalars go by address, as the entry expects.
FisherCall call_fisher(const std::vector<double>& table, const std::vector<double>& rows,
                       const std::vector<double>& columns, double r, double c, double draws,
                       double seed, double time_limit = 60) {
  FisherCall call;
  call.budget[0] = time_limit;
  fisher_mc(table.data(), rows.data(), columns.data(), &r, &c, call.results.data(), &draws, &seed,
            call.budget, &call.args.status, call.args.message.data());
  return call;
}

// Derives both margins from the cells, so the call is always consistent and the caller only
// chooses the table, its width, the draws and the seed.
FisherCall call_fisher(const Cells& cells, std::size_t c, double draws, double seed) {
  const std::vector<double> table(cells.begin(), cells.end());
  const auto rows = row_sums(cells, c), columns = column_sums(cells, c);
  return call_fisher(table, std::vector<double>(rows.begin(), rows.end()),
                     std::vector<double>(columns.begin(), columns.end()),
                     double(rows.size()), double(c), draws, seed);
}

class FisherMc : public ::testing::Test {
 protected:
  // Runs before each test, so neither the library's state nor the generator choice depends on
  // which test ran earlier.
  void SetUp() override {
    tarvik::testing::reset_library();
    const double mt = 2;
    randtype(&mt);
  }
};

TEST_F(FisherMc, FollowsTheDrawSequenceOfItsSeed) {
  // The generators seeded, one table discarded, then every table compared
  // with the observed probability: with a tolerance of 1.49e-8 for a
  // probable table, with none for an improbable one. The 5 x 5 table has
  // probability about 5e-10 and most random tables lie within 1.49e-8 of it,
  // so a tolerance there would change the count.
  const struct {
    Cells cells;
    std::size_t c;
    bool tolerance;
  } cases[] = {
      {{3, 1, 2, 1, 3, 0, 2, 2, 1}, 3, true},
      {{1, 3, 2, 1, 3, 4, 0, 2, 2, 2, 0, 4, 4, 1, 1, 3, 1, 1, 3, 2, 2, 2, 1, 3, 2}, 5, false},
  };
  const double e = kernel::statistic_tolerance();
  for (const auto& c : cases) {
    const Counts cells = counts_of(c.cells);
    const Counts rows = counts_of(row_sums(c.cells, c.c));
    const Counts columns = counts_of(column_sums(c.cells, c.c));
    const double observed = contingency::table_probability(cells, rows, columns);
    // Confirms that each case lies on the intended side of the switch. With e at 1.49e-8 the
    // border is 1.49e-7, so a probability of about 5e-10 gets no tolerance.
    ASSERT_EQ(observed >= 10 * e, c.tolerance);

    const int draws = 400;
    kernel::Generators g = seeded_mt(5);
    // Called only to advance g. Without it, each table counted below would be one place ahead of
    // the entry's sequence.
    cross_tabulated(g, rows, columns);  // the discarded table
    int extreme = 0, extreme_with_tolerance = 0;
    for (int i = 0; i < draws; ++i) {
      const Counts table = cross_tabulated(g, rows, columns);
      const double p = contingency::table_probability(table, rows, columns);
      extreme += p <= observed + (c.tolerance ? e : 0.0);
      extreme_with_tolerance += p <= observed + e;
    }
    // Makes sure the second case can tell the two rules apart: a gap of more than 50 in 400 draws
    // would move the estimate by over 0.125.
    if (!c.tolerance) {
      ASSERT_GT(extreme_with_tolerance, extreme + 50);
    }

    const FisherCall call = call_fisher(c.cells, c.c, draws, 5);
    EXPECT_EQ(call.args.status, 0);
    EXPECT_EQ(call.args.text(), "");
    // Exact equality is right here, because both sides should be the same whole number divided by
    // the same number of draws.
    EXPECT_EQ(call.results[0], double(extreme) / draws);
    EXPECT_EQ(call.results[1], observed);
    // The frame state also holds the raw counts behind the estimate. They are read before the
    // calls below, which count draws of their own.
    EXPECT_EQ(frame::state().accum_total, draws);
    EXPECT_EQ(frame::state().accum_extreme, extreme);
    EXPECT_EQ(call_fisher(c.cells, c.c, draws, 5).results, call.results);  // reproducible
    EXPECT_NE(call_fisher(c.cells, c.c, draws, 6).results[0], call.results[0]);
  }
}

TEST_F(FisherMc, EstimateIsNearTheExactFisherPValue) {
  const struct {
    Cells cells;
    std::size_t c;
  } cases[] = {
      {{3, 1, 1, 3}, 2},
      {{8, 2, 1, 5}, 2},
      {{2, 0, 3, 1, 4, 0}, 3},
      {{1, 2, 3, 3, 0, 1, 0, 2, 4}, 3},
      {{5, 0, 0, 5}, 2},
  };
  const double draws = 20000;
  for (const auto& c : cases) {
    const auto rows = row_sums(c.cells, c.c), columns = column_sums(c.cells, c.c);
    const double observed = exact_probability(c.cells, rows, columns);
    double exact = 0;
    for (const Cells& t : all_tables(rows, columns)) {
      const double p = exact_probability(t, rows, columns);
      // The relative slack keeps tables that tie with the observed one from being lost to
      // rounding. For [[3,1],[1,3]] the probabilities are 1, 16, 36, 16 and 1 seventieths; all but
      // the 36 count, giving 34/70, about 0.486.
      if (p <= observed * (1 + 1e-7)) exact += p;
    }
    const FisherCall call = call_fisher(c.cells, c.c, draws, 2024);
    ASSERT_EQ(call.args.status, 0);
    // Binomial standard error of the estimate. At 0.486 and 20000 draws it is about 0.0035, so the
    // estimate may be off by about 0.016; the added 1e-12 keeps the bound above zero when the
    // error is 0.
    const double se = std::sqrt(exact * (1 - exact) / draws);
    EXPECT_NEAR(call.results[0], exact, 4.5 * se + 1e-12) << "exact " << exact;
    EXPECT_NEAR(call.results[1], observed, 1e-10 * observed);
  }
}

TEST_F(FisherMc, ZeroDrawsAndAnExhaustedBudget) {
  const std::vector<double> table{3, 1, 1, 3}, rows{4, 4}, columns{4, 4};
  // Zero draws is no error: the estimate has nothing to divide by and is NaN, yet the observed
  // probability is still delivered.
  const FisherCall none = call_fisher(table, rows, columns, 2, 2, 0, 1);
  EXPECT_EQ(none.args.status, 0);
  EXPECT_TRUE(std::isnan(none.results[0]));
  EXPECT_NEAR(none.results[1], 16.0 / 70, 1e-10);

  // A limit of -1 is already used up at the start, so the job stops with status 7 before its first
  // draw, but after the observed probability has been stored.
  const FisherCall late = call_fisher(table, rows, columns, 2, 2, 1000, 1, -1);
  EXPECT_EQ(late.args.status, 7);
  const std::regex time_out("Maximum time of [0-9.]+ seconds exceeded\\.  Job aborted\n");
  EXPECT_TRUE(std::regex_match(late.args.text(), time_out));
  EXPECT_TRUE(std::isnan(late.results[0]));  // no draw completed
  EXPECT_NEAR(late.results[1], 16.0 / 70, 1e-10);
  EXPECT_EQ(frame::state().accum_total, 0);
  EXPECT_GE(late.budget[1], 0);  // start ticks recorded
}

TEST_F(FisherMc, RefusesWhatItCannotServe) {
  // Several cases fix the order of the checks. Bad dimensions come with empty arrays, so they must
  // be refused before any array is read. The product 2147483647 x 2 needs more than 32 bits. A
  // negative row total is reported ahead of the disagreement it causes, and column totals of 11000
  // against 0 give the disagreement, not the element limit.
  const struct {
    const char* name;
    std::vector<double> table, rows, columns;
    double r, c, draws;
    double status;
    std::string message;
    bool started;  // start ticks recorded before the refusal
  } cases[] = {
      {"cells", std::vector<double>(1001, 0), std::vector<double>(7, 0),
       std::vector<double>(143, 0), 7, 143, 10, 8, "The number of cells - 1001 - exceeds 1000.",
       false},
      {"cells past 32 bits", {}, {}, {}, 2147483647, 2, 10, 8,
       "The number of cells - 4294967294 - exceeds 1000.", false},
      {"rows", {}, {}, {}, -2, 3, 10, 1, "The number of rows - -2 - is negative.", false},
      {"columns", {}, {}, {}, 2, -1, 10, 1, "The number of columns - -1 - is negative.", false},
      {"draws", {1}, {1}, {1}, 1, 1, -5, 1, "The number of draws - -5 - is negative.", false},
      {"elements", {2501, 0, 0, 2500}, {2501, 2500}, {2501, 2500}, 2, 2, 10, 8,
       "The number of elements - 5001 - exceeds the maximum permitted (5000).", true},
      {"negative cell", {3, -1, 1, 3}, {2, 4}, {4, 2}, 2, 2, 10, 1,
       "The count in row 1, column 2 - -1 - is negative.", true},
      {"negative row total", {3, 1, 1, 3}, {4, -4}, {4, 4}, 2, 2, 10, 1,
       "The total of row 2 - -4 - is negative.", true},
      {"negative column total", {0, 0, 0, 0}, {0, 0}, {3, -3}, 2, 2, 10, 1,
       "The total of column 2 - -3 - is negative.", true},
      {"columns above rows", {3, 1, 1, 3}, {4, 4}, {4, 5}, 2, 2, 10, 1,
       "The column totals add up to 9, the row totals to 8; they must agree.", true},
      {"columns below rows", {3, 1, 1, 3}, {4, 4}, {4, 3}, 2, 2, 10, 1,
       "The column totals add up to 7, the row totals to 8; they must agree.", true},
      {"columns far above", {0, 0}, {0}, {6000, 5000}, 1, 2, 10, 1,
       "The column totals add up to 11000, the row totals to 0; they must agree.", true},
      // Found by fuzzing: margins that agree with each other but not with the
      // cells gave the observed table a "probability" of 8/7.
      {"cells off the row totals", {3, 1, 1, 3}, {5, 3}, {4, 4}, 2, 2, 10, 1,
       "The counts in row 1 add up to 4; its total is 5.", true},
      {"cells off the column totals", {3, 1, 1, 3}, {4, 4}, {5, 3}, 2, 2, 10, 1,
       "The counts in column 1 add up to 4; its total is 5.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FisherCall call = call_fisher(c.table, c.rows, c.columns, c.r, c.c, c.draws, 1);
    EXPECT_EQ(call.args.status, c.status);
    EXPECT_EQ(call.args.text(), c.message);
    // A refused call leaves both results untouched, still at their initial -1.
    EXPECT_EQ(call.results, (std::vector<double>{-1, -1}));
    EXPECT_EQ(call.budget[1] >= 0, c.started);
  }
}

TEST_F(FisherMc, ServesItsLargestTablesOnAHostStack) {
  // 1000 cells and 5000 observations, and a table with no columns but more
  // rows than the cell limit would suggest.
  std::vector<double> table(1000, 5), rows(10, 500), columns(100, 50);
  // Declared outside the lambda so that the results outlive the borrowed stack and can be checked
  // after it.
  FisherCall big, empty;
  tarvik::testing::run_on_stack(tarvik::testing::kHostStack, [&] {
    big = call_fisher(table, rows, columns, 10, 100, 3, 1);
    // With no columns the table has 0 cells, so 1500 rows pass the limit of 1000 cells. Only one
    // such table exists, so all 3 draws count as extreme and the estimate is 1.
    empty = call_fisher({}, std::vector<double>(1500, 0), {}, 1500, 0, 3, 1);
  });
  EXPECT_EQ(big.args.status, 0) << big.args.text();
  EXPECT_EQ(big.results[0], 1);  // the evenest table is the most probable
  EXPECT_EQ(empty.args.status, 0) << empty.args.text();
  EXPECT_EQ(empty.results[0], 1);
}

TEST(ShuffledTables, DrawsTheHypergeometricDistributionOfTables) {
  // Every table of a 3 x 3 margin, against its exact probability: the
  // frequencies of 60,000 draws within 5 standard errors.
  const std::vector<int> rows{3, 2, 4}, columns{4, 2, 3};
  const std::vector<Cells> tables = all_tables(rows, columns);
  contingency::ShuffledTables draw(counts_of(rows), counts_of(columns));
  kernel::Generators g;
  g.choice = 0;
  g.mt.initialise(11);
  std::map<Counts, int> seen;
  Counts cells(9);
  const int draws = 60000;
  for (int i = 0; i < draws; ++i) {
    // The callback returning false means carry on; draw returns true once the table is complete.
    ASSERT_TRUE(draw.draw(g, cells, [](std::uint64_t) { return false; }));
    ++seen[cells];
  }
  int total = 0;
  for (const Cells& t : tables) {
    const double p = exact_probability(t, rows, columns);
    // Indexing the map yields 0 for a table that never came up, so a missing table is tested
    // against its expected count too.
    const int n = seen[counts_of(t)];
    total += n;
    // The allowance is five binomial standard errors plus one count, which keeps the bound usable
    // for rare tables. For p = 0.01, 600 draws are expected and about 123 either way are allowed.
    EXPECT_NEAR(n, draws * p, 5 * std::sqrt(draws * p * (1 - p)) + 1) << ::testing::PrintToString(t);
  }
  EXPECT_EQ(total, draws);  // nothing off the margins
}

TEST(ShuffledTables, TellsTheBudgetWithinADrawAndStopsWhenAsked) {
  const Counts rows{30000, 20000}, columns{25000, 25000};
  contingency::ShuffledTables draw(rows, columns);
  kernel::Generators g;
  g.choice = 0;
  g.mt.initialise(1);
  Counts cells(4);
  std::uint64_t told = 0;
  // The callback adds up the steps it is told of and, through the comma, returns false to
  // continue.
  ASSERT_TRUE(draw.draw(g, cells, [&](std::uint64_t steps) { return (told += steps, false); }));
  // The smaller row is drawn, the larger takes the rest.
  EXPECT_EQ(told, 20000u / 4096 * 4096);
  EXPECT_EQ(cells[0] + cells[1], 30000);
  EXPECT_EQ(cells[2] + cells[3], 20000);
  EXPECT_EQ(cells[0] + cells[2], 25000);
  // A callback that returns true ends the draw early, and draw answers false; the cells are not
  // examined after that.
  EXPECT_FALSE(draw.draw(g, cells, [](std::uint64_t) { return true; }));
}

TEST(LogTableProbability, IsTheHypergeometricProbabilityAtAnySize) {
  const std::vector<int> rows{3, 4, 2}, columns{2, 5, 2};
  const contingency::LogTableProbability log_probability(counts_of(rows), counts_of(columns));
  for (const Cells& t : all_tables(rows, columns)) {
    const double p = exact_probability(t, rows, columns);
    // An absolute difference between logarithms is a relative difference between probabilities, so
    // one fixed bound suits rare and common tables alike.
    EXPECT_NEAR(log_probability(counts_of(t)), std::log(p), 1e-13);
  }
  // At totals where log-factorials cancel terms of 1e6: the kernel's
  // saddle-point form (checked against mpmath there).
  const Counts big{30000, 30037, 29950, 30000}, big_rows{60037, 59950}, big_columns{59950, 60037};
  const std::vector<double> cells(big.begin(), big.end()), r(big_rows.begin(), big_rows.end()),
      c(big_columns.begin(), big_columns.end());
  // Doubles near 1e6 lie about 1e-10 apart, so adding and subtracting log-factorials of that size
  // could not be relied on to meet a bound of 1e-12.
  EXPECT_NEAR(contingency::LogTableProbability(big_rows, big_columns)(big),
              kernel::log_table_probability(cells, r, c), 1e-12);
}

}  // namespace
