// The fexact entry as a host calls it, against an enumeration of every table
// with the observed margins.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "fisher_exact/fexact_attempt.hpp"
#include "fisher_exact/oracle.hpp"
#include "frame/call.hpp"
#include "support/library.hpp"
#include "support/stack.hpp"
#include "tarvik.h"

namespace {

using tarvik::testing::fisher_oracle;
using tarvik::testing::Rows;

constexpr double kTol = 3.45254e-7;

struct Options {
  double expected = 0, percent = 80, minimum = 1;
  double workspace = 200000;
  double seconds = 100;
  double lead_extra = 0;      // LDTABL - NROW
  double padding = -7;        // what stands in the rows past NROW
};

struct Outcome {
  int rc = -1;
  double observed = -1, p_value = -1;
  double status = -5;
  std::string message;
  std::string printed;  // standard output
  double start_ticks = -1;
};

// The table in the layout of the entry (column by column, leading dimension
// NROW + lead_extra), given as rows.
Outcome run(const Rows& t, const Options& o = {}, std::optional<double> nrow = {},
            std::optional<double> ncol = {}) {
  const std::size_t r = t.size(), c = r ? t[0].size() : 0;
  const double lead = static_cast<double>(r) + o.lead_extra;
  std::vector<double> table(static_cast<std::size_t>(lead) * c + 1, o.padding);
  for (std::size_t j = 0; j < c; ++j) {
    for (std::size_t i = 0; i < r; ++i) table[i + j * static_cast<std::size_t>(lead)] = t[i][j];
  }
  double rows = nrow.value_or(static_cast<double>(r)), cols = ncol.value_or(static_cast<double>(c));
  Outcome out;
  double budget[2] = {o.seconds, -1};
  std::array<char, 1024> message{};
  std::strcpy(message.data(), "untouched");
  ::testing::internal::CaptureStdout();
  out.rc = fexact(&rows, &cols, table.data(), &lead, &o.expected, &o.percent, &o.minimum, &out.observed,
                  &out.p_value, &o.workspace, budget, nullptr, &out.status, message.data());
  out.printed = ::testing::internal::GetCapturedStdout();
  out.message = message.data();
  out.start_ticks = budget[1];
  return out;
}

std::string printed(const std::string& message) { return "\n FEXACT error:\n " + message + "\n"; }

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

void expect_oracle(const Rows& t, const Outcome& got, double rel = 1e-10) {
  const auto want = fisher_oracle(t);
  EXPECT_EQ(got.rc, 0);
  EXPECT_EQ(got.status, 0) << got.message;
  EXPECT_EQ(got.message, "");
  EXPECT_EQ(got.printed, "");
  EXPECT_NEAR(got.p_value, want.p_value, rel * want.p_value);
  EXPECT_NEAR(got.observed, want.observed, rel * want.observed);
}

TEST(FexactEntry, MatchesEnumerationOfAllTables) {
  const Rows cases[] = {
      {{3, 1}, {1, 3}},
      {{10, 0}, {0, 10}},
      {{1, 9}, {11, 3}},
      {{1, 2, 3}, {4, 5, 6}},                                  // 2 x c
      {{0, 3, 1, 4, 2, 0}, {2, 1, 0, 0, 3, 5}},
      {{5, 0}, {0, 3}, {2, 2}, {1, 4}},                        // r x 2, NROW > NCOL
      {{2, 0, 1}, {1, 3, 0}, {0, 1, 4}},                       // 3 x 3
      {{3, 1, 2, 0}, {1, 2, 0, 3}, {2, 2, 1, 1}},              // 3 x 4
      {{1, 0}, {2, 1}, {0, 3}, {4, 1}, {1, 1}},                // 5 x 2
      {{3, 0, 1}, {0, 2, 2}, {1, 1, 0}, {2, 0, 3}},            // 4 x 3, transposed
      {{1, 0, 2, 1}, {0, 3, 1, 0}, {2, 1, 0, 1}, {1, 1, 1, 2}},  // 4 x 4
      {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}},                       // the most probable table
      {{4, 0, 3}, {0, 0, 0}, {1, 2, 5}},                       // a zero row
      {{4, 0, 3, 1}, {2, 0, 0, 5}, {1, 0, 2, 2}},              // a zero column
      {{0, 0, 0}, {3, 0, 1}, {0, 0, 0}, {1, 0, 4}},            // zero rows and a zero column
      {{7, 0, 0}, {0, 6, 0}, {0, 0, 5}},                       // the most extreme
      {{10, 2, 3, 1, 0, 4}, {3, 8, 1, 2, 5, 1}},
      {{20, 15}, {5, 12}},                                     // larger counts
      // Empty rows, which become empty columns once transposed: their row
      // splits in the longest-path search must stay within the totals.
      {{0, 0, 0, 0, 0},
       {0, 0, 0, 0, 0},
       {0, 0, 0, 0, 0},
       {2, 1, 2, 1, 0},
       {0, 2, 0, 0, 1},
       {2, 0, 0, 0, 0},
       {0, 1, 2, 2, 0},
       {2, 0, 2, 0, 1}},
  };
  for (const Rows& t : cases) {
    SCOPED_TRACE(::testing::PrintToString(t));
    expect_oracle(t, run(t));
  }
}

TEST(FexactEntry, SingleRowHasOneTable) {
  // The p-value is 1, and the observed probability carries exp(tol).
  const Outcome got = run({{2, 3, 1, 4, 0}});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.p_value, 1.0);
  EXPECT_NEAR(got.observed, std::exp(kTol), 1e-14);
  EXPECT_GT(got.observed, 1.0);
}

TEST(FexactEntry, TeaTastingReference) {
  // Fisher's lady tasting tea: 3 of 4 cups right; the two-sided p-value is
  // 34/70, the observed table has probability 16/70.
  const Outcome got = run({{3, 1}, {1, 3}});
  EXPECT_NEAR(got.p_value, 34.0 / 70, 1e-12);
  EXPECT_NEAR(got.observed, 16.0 / 70 * std::exp(kTol), 1e-12);
}

TEST(FexactEntry, TransposeGivesTheSameResult) {
  const Rows t = {{3, 0, 1, 2}, {0, 2, 2, 1}, {1, 1, 0, 4}};
  Rows tt(4, std::vector<int>(3));
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) tt[j][i] = t[i][j];
  }
  const Outcome a = run(t), b = run(tt);
  EXPECT_NEAR(a.p_value, b.p_value, 1e-13);
  EXPECT_NEAR(a.observed, b.observed, 1e-15);
}

TEST(FexactEntry, CountsAndSizesAreTruncated) {
  // 2.9 counts as 2; NROW 3.7 as 3 (the fourth row is then never read).
  const Rows fractional = {{2, 1}, {1, 2}, {0, 3}};
  Options o;
  std::vector<double> table = {2.9, 1.5, 0.2, 1.99, 2.0, 3.7};
  double nrow = 3.7, ncol = 2, lead = 3, observed = 0, p = 0, status = -5;
  double budget[2] = {100, 0};
  char message[1024] = "x";
  fexact(&nrow, &ncol, table.data(), &lead, &o.expected, &o.percent, &o.minimum, &observed, &p,
         &o.workspace, budget, nullptr, &status, message);
  const auto want = fisher_oracle(fractional);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(p, want.p_value, 1e-12);
  EXPECT_NEAR(observed, want.observed, 1e-12);
}

TEST(FexactEntry, LeadingDimensionAboveRowsReadsOnlyTheTableCells) {
  // The padding rows hold negative counts: reading one would fail the call.
  const Rows t = {{3, 1, 0}, {1, 2, 4}};
  Options o;
  o.lead_extra = 3;
  o.padding = -1;
  expect_oracle(t, run(t, o));
}

TEST(FexactEntry, TableChecksReturnOne) {
  const struct {
    Rows table;
    double lead_extra;
    double status;
    std::string message;
  } cases[] = {
      {{{1, 2}, {-1, 3}}, 0, 1, "No elements of TABLE may  be negative"},
      {{{0, 0}, {0, 0}}, 0, 1, "All elements of TABLE are zero.\n"},
      {{{1, 2}, {3, 4}}, -1, 8, "NROW must be less than or equal to LDTABL."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Options o;
    o.lead_extra = c.lead_extra;
    const Outcome got = run(c.table, o);
    EXPECT_EQ(got.rc, 1);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.message, c.message);
    EXPECT_EQ(got.printed, printed(c.message));
    EXPECT_EQ(got.observed, -1);  // the network never ran
    EXPECT_EQ(got.p_value, -1);
  }
}

TEST(FexactEntry, EmptyDimensionsAreAllZero) {
  for (const auto& [nrow, ncol] : {std::pair{0.0, 3.0}, {3.0, 0.0}, {0.0, 0.0}}) {
    const Outcome got = run({{1, 2, 3}, {1, 1, 1}, {2, 2, 2}}, {}, nrow, ncol);
    EXPECT_EQ(got.rc, 1);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.message, "All elements of TABLE are zero.\n");
  }
}

TEST(FexactEntry, OneColumnIsRefusedByTheNetwork) {
  const Outcome got = run({{1}, {2}, {3}, {4}, {5}});
  EXPECT_EQ(got.rc, 0);
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.message, "NCOL must be at least 2.\n");
  EXPECT_EQ(got.printed, printed("NCOL must be at least 2.\n"));
}

TEST(FexactEntry, NegativeSizesAreRefused) {
  const struct {
    double nrow, ncol, workspace;
    std::string message;
  } cases[] = {
      {-3, -3, 200000, "The number of rows - -3 - is negative."},
      {2, -1, 200000, "The number of columns - -1 - is negative."},
      {2, 2, -10, "The number of workspace units - -10 - is negative."},
  };
  for (const auto& c : cases) {
    Options o;
    o.workspace = c.workspace;
    const Outcome got = run({{1, 2}, {3, 4}}, o, c.nrow, c.ncol);
    EXPECT_EQ(got.rc, 0);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.message, c.message);
    EXPECT_EQ(got.printed, "");
    EXPECT_EQ(got.p_value, -1);
  }
}

TEST(FexactEntry, ATableOfNoCellsIsAllZeroWhateverItsOtherSide) {
  // Found by fuzzing: 2^31 - 1 rows of no columns were walked row by row,
  // for seconds, before the table was found empty.
  for (const auto& [nrow, ncol] : {std::pair{2147483647.0, 0.0}, std::pair{0.0, 2147483647.0}}) {
    Options o;
    o.lead_extra = nrow;  // LDTABL = NROW, over a table of no cells
    const Outcome got = run({}, o, nrow, ncol);
    EXPECT_EQ(got.rc, 1);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.message, "All elements of TABLE are zero.\n");
  }
}

TEST(FexactEntry, CellLimit) {
  const Rows t(7, std::vector<int>(143, 1));
  const struct {
    double nrow, ncol;
    std::string message;
  } cases[] = {
      {7, 143, "The number of cells - 1001 - exceeds 1000."},
      // A product past 32 bits is shown as it is.
      {1e10, 3, "The number of cells - 6442450941 - exceeds 1000."},
  };
  for (const auto& c : cases) {
    const Outcome got = run(t, {}, c.nrow, c.ncol);
    EXPECT_EQ(got.rc, 0);
    EXPECT_EQ(got.status, 8);
    EXPECT_EQ(got.message, c.message);
    EXPECT_EQ(got.printed, "");
    EXPECT_EQ(got.observed, -1);
    EXPECT_EQ(got.p_value, -1);
    EXPECT_EQ(got.start_ticks, -1);  // nothing else written
  }
  // 1000 cells run: 1 x 1000 has a single table.
  const Outcome one = run({std::vector<int>(1000, 1)}, {});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.p_value, 1.0);
}

TEST(FexactEntry, SuccessWritesStatusZeroAndEmptyMessage) {
  tarvik::testing::reset_library();
  run({{1, 2}, {-3, 4}});  // leaves an error in the library status
  const Outcome got = run({{1, 2}, {3, 4}});
  EXPECT_EQ(got.status, 0);  // preset to -5
  EXPECT_EQ(got.message, "");
  EXPECT_GE(got.start_ticks, 0);
}

TEST(FexactEntry, HashKeyLimit) {
  // Four rows of 300: 301^4 passes the largest 32-bit integer.
  const Rows t(4, std::vector<int>(4, 75));
  const Outcome got = run(t);
  const std::string message =
      "The hash table key cannot be computed because the largest key\n"
      "is larger than the largest representable int.\n"
      "The algorithm cannot proceed.\n"
      "Reduce the problem size or use another algorithm.";
  EXPECT_EQ(got.rc, 0);
  EXPECT_EQ(got.status, 8);
  EXPECT_EQ(got.message, message);
  EXPECT_EQ(got.printed, printed(message));
  EXPECT_EQ(got.p_value, -1);
}

TEST(FexactEntry, TotalBeyondAnyWorkBlockIsRefused) {
  const Outcome got = run({{600000000, 600000000}, {600000000, 600000000}});
  EXPECT_EQ(got.rc, 1);
  EXPECT_EQ(got.status, 8);
  EXPECT_EQ(got.message, "The sum of TABLE - 2400000000 - exceeds 1073741822.");
  EXPECT_EQ(got.printed, printed(got.message));
}

TEST(FexactEntry, NegativeTimeLimitStopsAtTheFirstDaughter) {
  Options o;
  o.seconds = -1;
  const Outcome got = run({{3, 1, 2}, {1, 3, 0}}, o);
  EXPECT_EQ(got.rc, 0);
  EXPECT_EQ(got.status, 7);
  EXPECT_TRUE(std::regex_match(got.message, std::regex(R"(Maximum time of \d+\.\d{6} seconds exceeded\.  Job aborted\n)")))
      << got.message;
  EXPECT_EQ(got.printed, printed(got.message));
  EXPECT_EQ(got.p_value, 0);  // nothing accumulated
  EXPECT_NEAR(got.observed, fisher_oracle({{3, 1, 2}, {1, 3, 0}}).observed, 1e-12);
}

TEST(FexactEntry, SmallWorkspaceIsRetriedUntilItSuffices) {
  const Rows t = {{3, 1, 2, 0, 1}, {1, 2, 0, 3, 2}, {2, 2, 1, 1, 0}, {0, 1, 3, 1, 2}};
  Options o;
  o.workspace = 1001;  // rounded down to 1000
  const Outcome got = run(t, o);
  const auto want = fisher_oracle(t);
  EXPECT_EQ(got.rc, 0);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.message, "");
  EXPECT_NEAR(got.p_value, want.p_value, 1e-10 * want.p_value);
  // 1000 and 2000 units cannot hold the fixed arrays; 4000 can, and the
  // stores are sized by need.
  EXPECT_EQ(got.printed, printed("Out of workspace.") + printed("Out of workspace."));
}

TEST(FexactEntry, TwentyAttemptsThenInsufficientWorkspace) {
  for (double units : {0.0, 1.0}) {
    Options o;
    o.workspace = units;  // doubling 0 stays 0
    const Outcome got = run({{1, 2}, {3, 4}}, o);
    EXPECT_EQ(got.rc, 1);
    EXPECT_EQ(got.status, 9);
    EXPECT_EQ(got.message, "Insufficient workspace to solve Fisher Exact.");
    EXPECT_EQ(count_of(got.printed, printed("Out of workspace.")), 20);
    EXPECT_EQ(got.printed.size(), 20 * printed("Out of workspace.").size());
  }
}

TEST(FexactEntry, DoublingPastThirtyTwoBitsIsAnAllocationFailure) {
  // 1.1e9 units cannot hold ln k! up to the total of 1e9 (2e9 units); the
  // doubled size would pass the largest 32-bit count.
  Options o;
  o.workspace = 1.1e9;
  const Outcome got = run({{400000000, 100000000}, {100000000, 400000000}}, o);
  EXPECT_EQ(got.rc, 1);
  EXPECT_EQ(got.status, 8);
  EXPECT_EQ(got.message, "Maximum memory allocation.");
  EXPECT_EQ(got.printed, printed("Out of workspace.") + printed("Maximum memory allocation."));
}

TEST(FexactEntry, WorkingMemoryCeiling) {
  // ln k! up to a total of 3e8 takes 2.4 GB, more than the ceiling: refused
  // before it is allocated, once the workspace holds the fixed arrays (one
  // row, so the node keys stay small).
  Options o;
  o.workspace = 1e9;
  const Outcome got = run({{200000000, 100000000}}, o);
  const std::string message = "The working memory needed - 2288 MiB - exceeds the maximum of 1024 MiB.  Job aborted\n";
  EXPECT_EQ(got.rc, 0);
  EXPECT_EQ(got.status, 8);
  EXPECT_EQ(got.message, message);
  EXPECT_EQ(got.printed, printed(message));
}

TEST(FexactEntry, ChiSquareApproximationIsCloseToTheExactValue) {
  const Rows t = {{12, 15, 9, 20}, {18, 10, 16, 9}, {14, 17, 11, 16}};
  Options exact;
  Options hybrid;
  hybrid.expected = 5;
  hybrid.percent = 80;
  hybrid.minimum = 1;
  const Outcome a = run(t, exact), b = run(t, hybrid);
  ASSERT_EQ(a.status, 0);
  ASSERT_EQ(b.status, 0);
  EXPECT_EQ(a.observed, b.observed);
  EXPECT_NE(a.p_value, b.p_value);  // the approximation was used
  EXPECT_NEAR(b.p_value, a.p_value, 0.02 * a.p_value);
  // A threshold of 0 or below is the exact test.
  hybrid.expected = -1;
  EXPECT_EQ(run(t, hybrid).p_value, a.p_value);
  // The approximation is the reference walk's, bit for bit.
  std::vector<std::int32_t> counts;
  for (std::size_t j = 0; j < 4; ++j) {
    for (std::size_t i = 0; i < 3; ++i) counts.push_back(t[i][j]);
  }
  double budget[2] = {100, 0};
  tarvik::frame::Budget limit(budget);
  limit.start();
  const auto reference = tarvik::fexact::fexact_with_retries(
      3, 4, counts, 3, {5, 80, 1}, 200000, limit, tarvik::fexact::Method::reference, [](const auto&) {});
  EXPECT_EQ(b.p_value, reference.p_value);
}

// The p-value of a 2 x c table whose columns all hold t, from the number of
// columns n_a split as (a, t - a): the tables of one composition are
// equally probable, and there are c! / prod n_a! of them.
double equal_columns_oracle(const std::vector<int>& first_row, int t) {
  const int c = static_cast<int>(first_row.size());
  int r1 = 0;
  for (int a : first_row) r1 += a;
  const int n = c * t;
  auto lf = [](int k) { return std::lgamma(k + 1.0); };
  std::vector<double> lc(static_cast<std::size_t>(t) + 1);
  for (int a = 0; a <= t; ++a) lc[static_cast<std::size_t>(a)] = lf(t) - lf(a) - lf(t - a);
  double observed = 0;
  for (int a : first_row) observed += lc[static_cast<std::size_t>(a)];
  const double norm = lf(n) - lf(r1) - lf(n - r1);
  double p = 0;
  std::function<void(int, int, int, double, double)> compose = [&](int a, int cols, int sum, double lw,
                                                                    double lm) {
    if (a == t) {
      if (sum != t * cols) return;
      lw += cols * lc[static_cast<std::size_t>(t)];
      lm -= lf(cols);
      if (lw <= observed + kTol) p += std::exp(lm + lw - norm);
      return;
    }
    for (int k = 0; k <= cols && a * k <= sum; ++k) {
      const int rest = cols - k, s = sum - a * k;
      if (s > t * rest || s < (a + 1) * rest) continue;
      compose(a + 1, rest, s, lw + k * lc[static_cast<std::size_t>(a)], lm - lf(k));
    }
  };
  compose(0, c, r1, 0, lf(c));
  return p;
}

TEST(FexactEntry, ManyEqualPathsAreCountedInFull) {
  // 2 x 22 with every column total 6: past paths of one length are counted
  // by the billions (22! / (3!^7) orderings of one composition).
  std::vector<int> first;
  Rows t(2);
  for (int j = 1; j <= 22; ++j) {
    first.push_back(j % 7);
    t[0].push_back(j % 7);
    t[1].push_back(6 - j % 7);
  }
  const Outcome got = run(t);
  ASSERT_EQ(got.status, 0) << got.message;
  const double want = equal_columns_oracle(first, 6);
  EXPECT_NEAR(got.p_value, want, 1e-10 * want);
}

TEST(FexactEntry, RunsOnASmallHostStack) {
  const Rows t = {{2, 1, 0, 3, 1}, {0, 2, 2, 1, 1}, {1, 1, 3, 0, 2}};
  Outcome got;
  tarvik::testing::run_on_stack(tarvik::testing::kHostStack, [&] { got = run(t); });
  expect_oracle(t, got);
}

}  // namespace
