// The native Fisher's exact test: 2 x 2 tables against 60-digit references
// (fisher_exact_references.py prints them) and a brute-force sum, r x c
// tables against an enumeration of every table and against the fexact
// entry, the input policy, the Monte Carlo draws and the controls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "contingency/table_oracle.hpp"
#include "fisher_exact/oracle.hpp"
#include "tarvik.h"
#include "tarvik/api.h"

namespace {

using tarvik::testing::fisher_oracle;
using tarvik::testing::Rows;
using tarvik::testing::even_table;

// Slack on a log-probability: a table counts as no more probable than the observed one up to a
// factor of exp(kBand), about 1 + 3.45e-7, so that exact ties survive rounding.
constexpr double kBand = 3.45254e-7;

// Starts from the library's own defaults, so a test states just the fields it depends on.
tarvik_options options_with(int method, int alternative = TARVIK_TWO_SIDED) {
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = method;
  o.alternative = alternative;
  return o;
}

// Row-major order, as the native entry reads it: {{1, 2, 3}, {4, 5, 6}} becomes 1, 2, 3, 4, 5, 6.
std::vector<double> flat(const Rows& t) {
  std::vector<double> v;
  for (const auto& row : t) v.insert(v.end(), row.begin(), row.end());
  return v;
}

// The table needs at least one row, and rows of equal length, since the first row gives the column
// count. The entry's return value is dropped: callers check r.status.
tarvik_result fisher(const Rows& t, const tarvik_options* o = nullptr) {
  tarvik_result r;
  tarvik_result_init(&r);
  const std::vector<double> cells = flat(t);
  tarvik_fisher_exact(cells.data(), t.size(), t[0].size(), o, &r);
  return r;
}

// The legacy entry's two-sided p-value (status 0 expected).
double legacy_pvalue(const Rows& t) {
  const double nrow = static_cast<double>(t.size()), ncol = static_cast<double>(t[0].size());
  std::vector<double> by_columns;
  // The legacy entry reads the table column by column: {{1, 9}, {11, 3}} is passed as 1, 11, 9, 3.
  for (std::size_t j = 0; j < t[0].size(); ++j) {
    for (const auto& row : t) by_columns.push_back(row[j]);
  }
  const double expected = 0, percent = 80, minimum = 1, workspace = 2e6;
  // p and status start at -1, so an entry that returned without writing them would fail the status
  // check below.
  double observed = 0, p = -1, status = -1, budget[2] = {100, 0};
  char message[1024] = "";
  fexact(&nrow, &ncol, by_columns.data(), &nrow, &expected, &percent, &minimum, &observed, &p, &workspace,
         budget, nullptr, &status, message);
  EXPECT_EQ(status, 0) << message;
  return p;
}

void expect_relative(double got, double want, double rel, const std::string& what) {
  // The bound shrinks with the reference: for 3.2e-52 and rel = 1e-10 it is 3.2e-62, where a fixed
  // bound would accept 0. A reference of 0 asks for equality.
  EXPECT_NEAR(got, want, rel * std::fabs(want)) << what;
}

// The native two-sided p-value within 1e-9 of the legacy entry's (1e-12
// absolute near 1, where the sums round apart).
void expect_legacy_agrees(const std::vector<Rows>& cases) {
  for (const Rows& t : cases) {
    SCOPED_TRACE(::testing::PrintToString(t));
    const tarvik_result r = fisher(t);
    // A failed ASSERT leaves this helper, so the tables after it in the list are not compared,
    // while the calling test goes on.
    ASSERT_EQ(r.status, TARVIK_OK) << r.message;
    const double legacy = legacy_pvalue(t);
    EXPECT_NEAR(r.pvalue, legacy, 1e-9 * legacy + (legacy > 0.5 ? 1e-12 : 0));
  }
}

// {a, b, c, d, P(X <= a), P(X >= a), two-sided, P(X = a)}
const double kReferences[][8] = {
    {3, 1, 1, 3, 0.98571428571428571429, 0.24285714285714285714, 0.48571428571428571429, 0.22857142857142857143},
    {1, 9, 11, 3, 0.0013797280926100417284, 0.9999663480953021941, 0.0027594561852200834567, 0.0013460761879122358325},
    {10, 11, 12, 11, 0.5, 0.72665262046650707525, 1.0, 0.22665262046650707525},
    {0, 5, 5, 0, 0.003968253968253968254, 1.0, 0.0079365079365079365079, 0.003968253968253968254},
    {2, 7, 8, 2, 0.018521725952066509342, 0.99901491697157331832, 0.023014137565221156552, 0.017536642923639827665},
    {2, 30, 40, 10, 1.2481617824605841667e-11, 0.99999999999980536179, 1.5388965822671748596e-11, 1.2286979610726249579e-11},
    {100, 3, 2, 100, 1.0, 3.1924637745828054556e-52, 3.2872704792042662832e-52, 3.1905867820601849668e-52},
    {1000, 999, 998, 1003, 0.55031489594855008368, 0.47479858144555409483, 0.94957198666139675889, 0.025113477394104178515},
    {500, 520, 480, 510, 0.61195153456103624984, 0.4226360470804619765, 0.82349850960288637019, 0.034587581641498226333},
    {61, 39, 43, 57, 0.9964936561932012982, 0.0079557807658011259358, 0.015911561531602251872, 0.0044494369590024241396},
    {20000, 20037, 19950, 20000, 0.52128220714510344294, 0.48435405655033154337, 0.96615619784786447605, 0.0056362636954349863116},
    {30000, 30037, 29950, 30000, 0.51734282582927806147, 0.48726071133950294922, 0.97236460427842976835, 0.0046035371687810106839},
    {2501500, 2498500, 2498500, 2501500, 0.97115189923235515262, 0.028931514982554294249, 0.057863029965108588497, 0.000083414214909446870586},
    {2480000, 2520000, 2520000, 2480000, 1.6919483183697947843e-141, 1.0, 3.3838966367395895687e-141, 5.3368031193248243058e-143},
    {5829225, 5692693, 5760959, 5760959, 1.0, 3.0631063563120577028e-178, 6.1262127126241154055e-178, 7.183144215829115197e-180},
    {7, 0, 0, 1, 1.0, 0.125, 0.125, 0.125},
    {1, 200, 300, 2, 1.7459889858939222268e-139, 1.0, 1.7459889858939222268e-139, 1.7459312701117000585e-139},
};

// The first reference can be followed by hand: with margins 4, 4 and 4, 4 the first cell takes 0
// to 4 with weights 1, 16, 36, 16, 1 over 70. At a = 3 that gives 69/70 for less, 17/70 for
// greater and 34/70 two-sided, the last leaving out just the weight of 36.
TEST(NativeFisher2x2, MatchesTheSixtyDigitReferences) {
  for (const auto& c : kReferences) {
    const Rows t = {{static_cast<int>(c[0]), static_cast<int>(c[1])}, {static_cast<int>(c[2]), static_cast<int>(c[3])}};
    SCOPED_TRACE(::testing::PrintToString(t));
    for (int alternative : {TARVIK_TWO_SIDED, TARVIK_LESS, TARVIK_GREATER}) {
      const tarvik_options o = options_with(TARVIK_METHOD_EXACT, alternative);
      const tarvik_result r = fisher(t, &o);
      ASSERT_EQ(r.status, TARVIK_OK) << r.message;
      EXPECT_EQ(r.method, TARVIK_METHOD_EXACT);
      // The three tails are checked whatever the alternative: the option selects which of them
      // becomes pvalue, and must not change their values.
      expect_relative(r.pvalue_less, c[4], 1e-10, "less");
      expect_relative(r.pvalue_greater, c[5], 1e-10, "greater");
      expect_relative(r.pvalue_two_sided, c[6], 1e-10, "two-sided");
      expect_relative(r.table_probability, c[7], 1e-10, "table probability");
      const double want = alternative == TARVIK_LESS ? c[4] : alternative == TARVIK_GREATER ? c[5] : c[6];
      // Equality, not closeness: pvalue has to be the selected tail itself, bit for bit.
      EXPECT_EQ(r.pvalue, alternative == TARVIK_LESS      ? r.pvalue_less
                          : alternative == TARVIK_GREATER ? r.pvalue_greater
                                                          : r.pvalue_two_sided);
      // An exact answer has no sampling error, so its interval shrinks to the p-value.
      EXPECT_EQ(r.pvalue_low, r.pvalue);
      EXPECT_EQ(r.pvalue_high, r.pvalue);
      EXPECT_LE(r.pvalue, 1.0);
      expect_relative(r.pvalue, want, 1e-10, "pvalue");
    }
  }
}

TEST(NativeFisher2x2, ManyTablesAtOnceGiveTheSingleCallsAnswers) {
  std::vector<double> tables;
  // Takes the first four columns of each reference, the cells a, b, c, d; the probabilities after
  // them stay out.
  for (const auto& c : kReferences) tables.insert(tables.end(), c, c + 4);
  const std::size_t count = std::size(kReferences);
  for (int alternative : {TARVIK_TWO_SIDED, TARVIK_LESS, TARVIK_GREATER}) {
    const tarvik_options o = options_with(TARVIK_METHOD_AUTO, alternative);
    // Filled with -1, which no p-value or odds ratio takes, so a slot left unwritten cannot pass
    // for an answer.
    std::vector<double> statistics(count, -1), pvalues(count, -1);
    tarvik_result r;
    tarvik_result_init(&r);
    ASSERT_EQ(tarvik_fisher_exact_2x2_many(tables.data(), count, &o, statistics.data(), pvalues.data(), &r),
              TARVIK_OK)
        << r.message;
    for (std::size_t k = 0; k < count; ++k) {
      const double* c = kReferences[k];
      const tarvik_result one = fisher({{int(c[0]), int(c[1])}, {int(c[2]), int(c[3])}}, &o);
      // The batch must give the same double as the single call, so no tolerance is allowed.
      EXPECT_EQ(pvalues[k], one.pvalue) << k;
      // An infinite odds ratio equals itself, but a NaN does not and needs the second arm.
      EXPECT_TRUE(statistics[k] == one.statistic || (std::isnan(statistics[k]) && std::isnan(one.statistic))) << k;
    }
  }
  // No tables: nothing to do, and the outputs may be NULL.
  EXPECT_EQ(tarvik_fisher_exact_2x2_many(nullptr, 0, nullptr, nullptr, nullptr, nullptr), TARVIK_OK);
}

// Every count x of the first cell, its probability in long double from
// log-gamma, summed as the three alternatives define.
struct Brute {
  // The three tails are the sums over x <= a, over x >= a, and over every x about as probable as a
  // or less; observed is the probability of x = a alone.
  double less = 0, greater = 0, two_sided = 0, observed = 0;
};

Brute brute_force(int a, int b, int c, int d) {
  const int n = a + b, k = a + c, total = a + b + c + d;
  // The log of C(k, x) C(total - k, n - x) / C(total, n), with the 1.0L terms selecting the long
  // double lgamma. For {3, 1, 1, 3}, n = k = 4 and total = 8, so x = 3 gives 4 * 4 / 70 = 16/70.
  auto lp = [&](int x) {
    return std::lgamma(k + 1.0L) - std::lgamma(x + 1.0L) - std::lgamma(k - x + 1.0L) +
           std::lgamma(total - k + 1.0L) - std::lgamma(n - x + 1.0L) - std::lgamma(total - k - n + x + 1.0L) -
           std::lgamma(total + 1.0L) + std::lgamma(n + 1.0L) + std::lgamma(total - n + 1.0L);
  };
  Brute out;
  const long double observed = lp(a);
  long double less = 0, greater = 0, two = 0;
  // These bounds keep the four cells from going negative, and so every lgamma argument at 1 or
  // more. For {10, 2, 3, 1}, n = 12, k = 13 and total = 16, so x runs from 9 to 12.
  for (int x = std::max(0, n + k - total); x <= std::min(n, k); ++x) {
    const long double l = lp(x), p = std::exp(l);
    if (x <= a) less += p;
    if (x >= a) greater += p;
    // Compared as logs, so the band acts as a relative tolerance. For {3, 1, 1, 3}, x = 1 is
    // exactly as probable as the observed x = 3 and must be counted even if its log rounds a
    // little higher.
    if (l <= observed + kBand) two += p;
  }
  out.less = static_cast<double>(less);
  out.greater = static_cast<double>(greater);
  out.two_sided = static_cast<double>(two);
  out.observed = static_cast<double>(std::exp(observed));
  return out;
}

TEST(NativeFisher2x2, MatchesABruteForceSumOnEverySmallTable) {
  // Every table of total up to 14, and random ones up to 1500 (both sides of
  // the total where the walk changes its normalisation).
  std::vector<std::array<int, 4>> tables;
  // The fourth cell takes what the other three leave, so a total n has C(n + 3, 3) tables: 680 for
  // n = 14, and 3059 over the whole loop. The total of 0 is left out, because the entry refuses
  // it.
  for (int n = 1; n <= 14; ++n) {
    for (int a = 0; a <= n; ++a) {
      for (int b = 0; a + b <= n; ++b) {
        for (int c = 0; a + b + c <= n; ++c) tables.push_back({a, b, c, n - a - b - c});
      }
    }
  }
  // A fixed seed, and remainders instead of a standard distribution, give the same tables with
  // every standard library.
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    const int n = 20 + static_cast<int>(rng() % 1480);
    std::array<int, 4> t{};
    // Every third table drops its counts into the four cells alike. The others alternate the row
    // with u and draw just the column, which holds the row totals within one of each other: n = 21
    // gives rows of 11 and 10.
    for (int u = 0; u < n; ++u) ++t[rng() % (i % 3 == 0 ? 4 : 2) + (i % 3 == 0 ? 0 : (u % 2) * 2)];
    tables.push_back(t);
  }
  for (const auto& t : tables) {
    SCOPED_TRACE(::testing::PrintToString(t));
    const Brute want = brute_force(t[0], t[1], t[2], t[3]);
    const tarvik_result r = fisher({{t[0], t[1]}, {t[2], t[3]}});
    ASSERT_EQ(r.status, TARVIK_OK) << r.message;
    expect_relative(r.pvalue_less, want.less, 1e-10, "less");
    expect_relative(r.pvalue_greater, want.greater, 1e-10, "greater");
    expect_relative(r.pvalue_two_sided, want.two_sided, 1e-10, "two-sided");
    expect_relative(r.table_probability, want.observed, 1e-10, "table probability");
    // Checked apart from the references, since the relative bound alone would let a tail of 1 +
    // 1e-11 through.
    EXPECT_LE(r.pvalue_less, 1.0);
    EXPECT_LE(r.pvalue_greater, 1.0);
    EXPECT_LE(r.pvalue_two_sided, 1.0);
  }
}

TEST(NativeFisher2x2, AgreesWithTheLegacyEntryWhereTheLegacyIsRight) {
  // Totals where the recurrence's ln k! is still exact to 1e-12. By a
  // total of 4000 it has drifted by 1e-9 ([[1000, 999], [998, 1003]]:
  // 0.9495719879, the reference 0.9495719867), by 5e-7 at
  // [[20000, 20037], [19950, 20000]] (0.96615569, the reference 0.96615620),
  // and at 30000 the legacy entry fails with status 8.
  const std::vector<Rows> cases = {{{3, 1}, {1, 3}},    {{1, 9}, {11, 3}},       {{10, 11}, {12, 11}},
                        {{0, 5}, {5, 0}},    {{61, 39}, {43, 57}},    {{100, 3}, {2, 100}},
                        {{2, 30}, {40, 10}}, {{500, 520}, {480, 510}}, {{7, 0}, {0, 1}},
                        {{0, 0}, {4, 5}},    {{250, 240}, {260, 250}}};
  expect_legacy_agrees(cases);
}

TEST(NativeFisher2x2, StatisticIsScipysOddsRatio) {
  const struct {
    Rows table;
    double odds_ratio, two_sided;
  } cases[] = {
      {{{3, 1}, {1, 3}}, 9, 34.0 / 70},
      {{{10, 11}, {12, 11}}, 110.0 / 132, 1},  // never above 1
      {{{0, 1}, {1, 0}}, 0, 1},
      {{{1, 0}, {0, 1}}, std::numeric_limits<double>::infinity(), 1},
      {{{2, 0}, {3, 4}}, std::numeric_limits<double>::infinity(), 0.44444444444444444},
      {{{0, 0}, {1, 2}}, std::numeric_limits<double>::quiet_NaN(), 1},  // an empty row: one table
      {{{1, 0}, {2, 0}}, std::numeric_limits<double>::quiet_NaN(), 1},  // an empty column
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.table));
    const tarvik_result r = fisher(c.table);
    ASSERT_EQ(r.status, TARVIK_OK) << r.message;
    // The statistic is a d / (b c). A zero b c with a positive a d gives infinity, but an empty
    // row or column makes both products 0, and 0 / 0 is NaN, which has to be tested by isnan.
    if (std::isnan(c.odds_ratio)) {
      EXPECT_TRUE(std::isnan(r.statistic));
    } else {
      // Products this small are exact in doubles, so a single division gives the same double on
      // both sides, as in 110 / 132.
      EXPECT_EQ(r.statistic, c.odds_ratio);
    }
    // An absolute bound is enough here, as the smallest expected value is 4/9: for {{2, 0}, {3,
    // 4}} the weights of x = 0, 1, 2 are 6, 20 and 10 over 36, and those no larger than 10 add up
    // to 16.
    EXPECT_NEAR(r.pvalue, c.two_sided, 1e-15);
    EXPECT_LE(r.pvalue, 1.0);
  }
}

// Totals are kept small enough for the oracle to list every table with the same margins. Wide,
// tall and square shapes are mixed, with zero margins among them, which a solver must handle
// without changing the answer.
const Rows kEnumerable[] = {
    {{1, 2, 3}, {4, 5, 6}},
    {{0, 3, 1, 4, 2, 0}, {2, 1, 0, 0, 3, 5}},
    {{5, 0}, {0, 3}, {2, 2}, {1, 4}},
    {{2, 0, 1}, {1, 3, 0}, {0, 1, 4}},
    {{3, 1, 2, 0}, {1, 2, 0, 3}, {2, 2, 1, 1}},
    {{1, 0, 2, 1}, {0, 3, 1, 0}, {2, 1, 0, 1}, {1, 1, 1, 2}},
    {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}},           // the most probable table: p = 1
    {{7, 0, 0}, {0, 6, 0}, {0, 0, 5}},           // the most extreme
    {{4, 0, 3}, {0, 0, 0}, {1, 2, 5}},           // an empty row
    {{0, 0, 0}, {3, 0, 1}, {0, 0, 0}, {1, 0, 4}},  // empty rows and an empty column: 2 x 2 left
    {{10, 2, 3, 1, 0, 4}, {3, 8, 1, 2, 5, 1}},
    {{20, 15, 3}, {5, 12, 9}},
    {{3, 0, 0, 1}, {0, 2, 0, 0}, {0, 0, 4, 0}, {1, 0, 0, 3}, {0, 1, 1, 0}},
};

TEST(NativeFisherRxC, MatchesTheEnumerationOfEveryTable) {
  for (const Rows& t : kEnumerable) {
    SCOPED_TRACE(::testing::PrintToString(t));
    const auto want = fisher_oracle(t);
    // Auto is held to the exact method as well: on tables this small a fallback to sampling would
    // be an error, even if its estimate came close.
    for (int method : {TARVIK_METHOD_EXACT, TARVIK_METHOD_AUTO}) {
      const tarvik_options o = options_with(method);
      const tarvik_result r = fisher(t, &o);
      ASSERT_EQ(r.status, TARVIK_OK) << r.message;
      EXPECT_EQ(r.method, TARVIK_METHOD_EXACT);
      // The oracle's sum is capped at 1 before the comparison, as a p-value is.
      expect_relative(r.pvalue, std::min(1.0, want.p_value), 1e-10, "p-value");
      // The factor exp(-kBand) takes the tolerance band back out of the oracle's observed value,
      // leaving the plain probability that the result reports.
      expect_relative(r.table_probability, want.observed * std::exp(-kBand), 1e-10, "table probability");
      // Beyond 2 x 2 there is no single odds ratio, so the table's probability serves as the
      // statistic.
      EXPECT_EQ(r.statistic, r.table_probability);
      // One-sided tails have no meaning here. That holds even for the 4 x 3 table that comes down
      // to 2 x 2 without its empty rows and column: the shape as given decides.
      EXPECT_TRUE(std::isnan(r.pvalue_less));
    }
  }
}

TEST(NativeFisherRxC, OneRowOrOneColumnHasOneTable) {
  for (const Rows& t : {Rows{{2, 3, 1, 4, 0}}, Rows{{1}, {2}, {3}}, Rows{{0, 0, 0}, {1, 2, 0}}, Rows{{5}}}) {
    const tarvik_result r = fisher(t);
    ASSERT_EQ(r.status, TARVIK_OK) << r.message;
    // With a single nonempty row or column the margins fix every cell, so the observed table is
    // the only one. Its probability is exactly 1, and no rounding is tolerated.
    EXPECT_EQ(r.pvalue, 1.0);
    EXPECT_EQ(r.table_probability, 1.0);
    EXPECT_EQ(r.statistic, 1.0);
  }
}

TEST(NativeFisherRxC, FewTablesAtLargeTotalsAgainstMpmath) {
  // Margins of few tables (one row small) at totals in the millions, where
  // the network's path lengths keep some nine digits: every table summed in
  // the saddle-point form. The references are mpmath's sums over every
  // table or, past a million tables, its walk (fisher_exact_references.py);
  // each table is also given transposed.
  const struct {
    Rows table;
    double mpmath;
  } cases[] = {
      {{{20, 5, 3}, {20000000, 13, 7}}, 1.521445748278363509e-41},
      {{{1, 2, 3}, {20000000, 1, 2}}, 1.2599976375026381227e-32},
      {{{40, 30, 25}, {900000, 800000, 700000}}, 0.65192479054278905255},
      {{{0, 3, 9}, {1500000, 40, 2}}, 2.5416923573942578549e-60},
      {{{1300, 800, 700}, {10000000, 5000000, 4997500}}, 2.7063179215294645541e-05},  // 3.9 million tables
      {{{2, 8, 49990}, {8, 3, 49989}}, 0.064405211298602456384},
  };
  for (const auto& c : cases) {
    // The tables above are all 2 x 3, hence the fixed 3 x 2 shape. Swapping rows and columns
    // leaves the set of tables and their probabilities as they were, so both orientations share
    // one reference.
    Rows transposed(3, std::vector<int>(2));
    for (std::size_t i = 0; i < 2; ++i) {
      for (std::size_t j = 0; j < 3; ++j) transposed[j][i] = c.table[i][j];
    }
    for (const Rows& t : {c.table, transposed}) {
      SCOPED_TRACE(::testing::PrintToString(t));
      const tarvik_result r = fisher(t);
      ASSERT_EQ(r.status, TARVIK_OK) << r.message;
      // Tighter than the 1e-10 used elsewhere, so a path with nine good digits would fail. Few
      // tables are summed: {{1, 2, 3}, {20000000, 1, 2}} has 21, from 0 to 3 in the second column
      // and 0 to 5 in the third with at most 6 in both.
      expect_relative(r.pvalue, c.mpmath, 1e-13, "p-value");
    }
  }
}

TEST(NativeFisherRxC, AgreesWithTheLegacyEntry) {
  // Totals below 1000, where the legacy ln k! is right.
  std::vector<Rows> cases = {{{90, 60, 30, 10}, {70, 50, 40, 20}},
                             {{4, 5, 6, 5, 3, 6, 1, 0}, {0, 1, 0, 0, 3, 4, 1, 3}, {4, 4, 2, 4, 3, 0, 0, 3}}};
  // Adds twelve tables to the two written out, three of each shape, so that long thin tables are
  // compared as well as square ones.
  for (unsigned seed = 1; seed <= 3; ++seed) {
    cases.push_back(even_table(5, 5, 40, seed));
    cases.push_back(even_table(3, 8, 50, seed));
    cases.push_back(even_table(2, 12, 90, seed));
    cases.push_back(even_table(4, 4, 80, seed));  // square: walked transposed where cheaper
  }
  expect_legacy_agrees(cases);
}

TEST(NativeFisherRxC, NoCellLimitAndNoHashKeyLimit) {
  // 2 x 600 (1200 cells, past the legacy limit of 1000): every column holds
  // one count, so each of the C(600, 200) tables is as probable as the next.
  Rows wide(2, std::vector<int>(600, 0));
  // Every third column puts its count in the first row, which gives row totals of 200 and 400. No
  // table is then less probable than another, so the p-value is the sum over them all.
  for (int j = 0; j < 600; ++j) wide[j % 3 == 0 ? 0 : 1][static_cast<std::size_t>(j)] = 1;
  const tarvik_result w = fisher(wide);
  ASSERT_EQ(w.status, TARVIK_OK) << w.message;
  EXPECT_NEAR(w.pvalue, 1.0, 1e-10);  // 1200 terms in each length: not exactly 1
  // The log of C(600, 200). The table probability is its inverse, near 1e-164: still a normal
  // double, but far too small for an absolute bound.
  const double c600 = std::lgamma(601.0) - std::lgamma(201.0) - std::lgamma(401.0);
  expect_relative(w.table_probability, std::exp(-c600), 1e-10, "table probability");

  // Row totals of 50,000: the node keys pass 32 bits (the legacy entry's
  // status 8), not the native face's: margins of 132 tables, summed one by
  // one, and of a million, walked by the network. The references are
  // mpmath's (fisher_exact_references.py).
  const struct {
    Rows table;
    double mpmath;
  } keyed[] = {
      {{{2, 8, 49990}, {8, 3, 49989}}, 0.064405211298602456384},
      {{{200, 800, 49000}, {800, 300, 48700}}, 1.1129286496887401152e-135},
  };
  for (const auto& c : keyed) {
    SCOPED_TRACE(::testing::PrintToString(c.table));
    // The arguments of legacy_pvalue are repeated here because that helper expects status 0, and
    // this call has to fail. The first table has 11 * 12 = 132 tables in its margins, from columns
    // of 10 and 11; the second has 1001 * 1101, about 1.1 million.
    const double nrow = 2, ncol = 3, expected = 0, percent = 80, minimum = 1, workspace = 2e6;
    std::vector<double> by_columns;
    for (std::size_t j = 0; j < 3; ++j) {
      for (std::size_t i = 0; i < 2; ++i) by_columns.push_back(c.table[i][j]);
    }
    double observed = 0, p = -1, status = -1, budget[2] = {100, 0};
    char message[1024] = "";
    ::testing::internal::CaptureStdout();
    // Standard output is captured around the call, which keeps anything the entry prints about its
    // failure out of the test log.
    fexact(&nrow, &ncol, by_columns.data(), &nrow, &expected, &percent, &minimum, &observed, &p, &workspace,
           budget, nullptr, &status, message);
    ::testing::internal::GetCapturedStdout();
    // Confirms that the table really lies past the legacy limit; otherwise the native result below
    // would prove nothing about it.
    EXPECT_EQ(status, 8);
    const tarvik_result k = fisher(c.table);
    ASSERT_EQ(k.status, TARVIK_OK) << k.message;
    EXPECT_EQ(k.method, TARVIK_METHOD_EXACT);
    expect_relative(k.pvalue, c.mpmath, 1e-10, "keyed");
  }
}

TEST(NativeFisherRxC, LargerTotalsAgainstLongDoubleEnumeration) {
  // Totals past exact rational enumeration, where the legacy recurrence's
  // ln k! has drifted by 1e-9 and more: every table in long double, and for
  // the 2 x 3 tables mpmath's sums at 40 digits (fisher_exact_references.py),
  // which anchor the long double too.
  const struct {
    Rows table;
    double mpmath;  // 0: none
  } cases[] = {
      {{{700, 560, 250}, {640, 620, 230}}, 0.040270138045037547509},
      {{{1200, 300, 80}, {1150, 350, 60}}, 0.021748161785916817223},
      {{{12000, 3000, 800}, {11500, 3500, 600}}, 2.4311182316909096427e-17},
      {{{60, 35, 20}, {30, 45, 15}, {10, 25, 40}}, 0},
      {{{28, 35, 25}, {30, 26, 33}, {32, 27, 29}}, 0},
      {{{60, 8, 20}, {5, 55, 17}, {22, 14, 64}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.table));
    const double oracle = static_cast<double>(tarvik::testing::long_double_oracle(c.table));
    // The oracle is checked first wherever a reference exists, and to 1e-12, a hundred times
    // closer than the bound on the library. That supports its use in the cases with no reference.
    if (c.mpmath > 0) expect_relative(oracle, c.mpmath, 1e-12, "long double against mpmath");
    const tarvik_result r = fisher(c.table);
    ASSERT_EQ(r.status, TARVIK_OK) << r.message;
    // The mpmath value is preferred, and the long double sum stands in where the entry is 0.
    expect_relative(r.pvalue, c.mpmath > 0 ? c.mpmath : oracle, 1e-10, "p-value");
  }
}

TEST(NativeFisher, RefusesWhatThePolicyRefuses) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::vector<double> table;
    std::size_t rows, columns;
    int alternative;
    int status;
    const char* message;
  } cases[] = {
      {{1, 2, nan, 4}, 2, 2, 0, 1, "The count table[1][0] - nan - is not a finite number."},
      {{1, 2, 3, -4}, 2, 2, 0, 1, "The count table[1][1] - -4 - is negative."},
      {{1, 2.5, 3, 4}, 2, 2, 0, 1, "The count table[0][1] - 2.5 - is not a whole number."},
      {{1, 2, 3, 4e10}, 2, 2, 0, 8, "The count table[1][1] - 40000000000 - exceeds 2147483647."},
      {{0, 0, 0, 0}, 2, 2, 0, 1, "The counts of table add up to 0; they need a total of at least 1."},
      {{1, 2, 3}, 0, 3, 0, 1, "The table has 0 rows and 3 columns; it needs at least one of each."},
      {{1, 2, 3, 4, 5, 6}, 2, 3, TARVIK_LESS, 1,
       "The alternative - 1 (less) - applies to 2 x 2 tables only; a 2 x 3 table is tested two-sided."},
      {{1, 2, 3, 4, 5, 6}, 3, 2, TARVIK_GREATER, 1,
       "The alternative - 2 (greater) - applies to 2 x 2 tables only; a 3 x 2 table is tested two-sided."},
      {{2e9, 2e9, 1, 1, 1, 1}, 3, 2, 0, 8, "A row of the table adds up to more than 2147483647."},
  };
  // Rows and columns are passed apart from the cells, which lets a case claim 0 rows while its
  // array holds values. In the last case each 2e9 fits the limit on a single count, but their row
  // adds up to 4e9 and does not.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const tarvik_options o = options_with(TARVIK_METHOD_AUTO, c.alternative);
    tarvik_result r;
    tarvik_result_init(&r);
    EXPECT_EQ(tarvik_fisher_exact(c.table.data(), c.rows, c.columns, &o, &r), c.status);
    EXPECT_STREQ(r.message, c.message);
    // A refused call leaves NaN, so a caller that overlooks the status cannot take the field for a
    // p-value.
    EXPECT_TRUE(std::isnan(r.pvalue));
  }
  tarvik_result r;
  tarvik_result_init(&r);
  EXPECT_EQ(tarvik_fisher_exact(nullptr, 2, 2, nullptr, &r), TARVIK_INVALID_INPUT);
  EXPECT_STREQ(r.message, "The array table is NULL.");
}

TEST(NativeFisher, ManyTablesRefuseBeforeWritingAnything) {
  std::vector<double> tables(4 * 20, 3);
  // Four cells per table in row-major order: offset 4 * 17 + 1 is row 0, column 1 of table 17, the
  // position that the message must name.
  tables[4 * 17 + 1] = -1;
  std::vector<double> pvalues(20, -7), statistics(20, -7);
  tarvik_result r;
  tarvik_result_init(&r);
  EXPECT_EQ(tarvik_fisher_exact_2x2_many(tables.data(), 20, nullptr, statistics.data(), pvalues.data(), &r),
            TARVIK_INVALID_INPUT);
  EXPECT_STREQ(r.message, "The count tables[17][0][1] - -1 - is negative.");
  // The 17 valid tables ahead of the bad one must be untouched too, which holds only if the whole
  // input is checked before the first result is written.
  for (std::size_t k = 0; k < 20; ++k) {
    EXPECT_EQ(pvalues[k], -7);
    EXPECT_EQ(statistics[k], -7);
  }
  // The negative count is repaired first, so that the empty table 3 is the one error left in the
  // input.
  tables[4 * 17 + 1] = 3;
  std::fill(tables.begin() + 4 * 3, tables.begin() + 4 * 4, 0.0);
  EXPECT_EQ(tarvik_fisher_exact_2x2_many(tables.data(), 20, nullptr, nullptr, pvalues.data(), &r),
            TARVIK_INVALID_INPUT);
  EXPECT_STREQ(r.message, "The counts of tables[3] add up to 0; they need a total of at least 1.");
  // Table 3 still adds up to 0, yet the message is about pvalues: a missing output is reported
  // ahead of the contents of the tables. The NULL statistics draws no complaint.
  EXPECT_EQ(tarvik_fisher_exact_2x2_many(tables.data(), 20, nullptr, nullptr, nullptr, &r), TARVIK_INVALID_INPUT);
  EXPECT_STREQ(r.message, "The array pvalues is NULL.");
  // The input still holds the empty table here too, so the method has to be refused before the
  // counts are looked at.
  const tarvik_options mc = options_with(TARVIK_METHOD_MONTE_CARLO);
  EXPECT_EQ(tarvik_fisher_exact_2x2_many(tables.data(), 20, &mc, nullptr, pvalues.data(), &r),
            TARVIK_INVALID_INPUT);
  EXPECT_STREQ(r.message,
               "The method - 2 (Monte Carlo) - is not offered for many tables at once; it must be 0 "
               "(auto) or 1 (exact).");
}

// Draws and seed are both set by the caller, as the count of exceedances depends on the two
// together.
tarvik_options monte_carlo(std::uint64_t draws, std::uint64_t seed, int alternative = TARVIK_TWO_SIDED) {
  tarvik_options o = options_with(TARVIK_METHOD_MONTE_CARLO, alternative);
  o.draws = draws;
  o.seed = seed;
  return o;
}

TEST(NativeFisherMonteCarlo, EstimatesTheExactPValueReproducibly) {
  const Rows cases[] = {{{3, 1, 2}, {1, 3, 0}, {2, 0, 4}}, {{8, 2}, {1, 5}}, {{5, 0, 1}, {0, 5, 4}}};
  for (const Rows& t : cases) {
    SCOPED_TRACE(::testing::PrintToString(t));
    const tarvik_result exact = fisher(t);
    ASSERT_EQ(exact.status, TARVIK_OK);
    const tarvik_options o = monte_carlo(20000, 99);
    const tarvik_result r = fisher(t, &o);
    ASSERT_EQ(r.status, TARVIK_OK) << r.message;
    EXPECT_EQ(r.method, TARVIK_METHOD_MONTE_CARLO);
    EXPECT_EQ(r.draws, 20000u);
    // The estimate is the plain proportion, with nothing added to either count: 5000 exceedances
    // would give exactly 0.25.
    EXPECT_EQ(r.estimate, static_cast<double>(r.exceedances) / 20000);
    EXPECT_EQ(r.pvalue, r.estimate);
    EXPECT_LE(r.pvalue_low, exact.pvalue);  // at the 0.99 level: fails once in a hundred seeds
    EXPECT_GE(r.pvalue_high, exact.pvalue);
    EXPECT_NEAR(r.table_probability, exact.table_probability, 1e-13 * exact.table_probability);
    const tarvik_result again = fisher(t, &o);
    // The same options must repeat the same count, which shows that no state carries over from one
    // call to the next.
    EXPECT_EQ(again.exceedances, r.exceedances);
    const tarvik_options other = monte_carlo(20000, 100);
    // A different seed must change the count; a seed that was ignored would pass the check above
    // but not this one.
    EXPECT_NE(fisher(t, &other).exceedances, r.exceedances);
  }
  // A 2 x 2 table has its three tails from the same draws.
  const tarvik_options less = monte_carlo(20000, 5, TARVIK_LESS);
  const tarvik_result r = fisher({{8, 2}, {1, 5}}, &less);
  const tarvik_result exact = fisher({{8, 2}, {1, 5}});
  EXPECT_EQ(r.pvalue, r.pvalue_less);
  for (const auto& [estimate, want] : {std::pair{r.pvalue_less, exact.pvalue_less},
                                       {r.pvalue_greater, exact.pvalue_greater},
                                       {r.pvalue_two_sided, exact.pvalue_two_sided}}) {
    // Allows 4.5 standard errors of a proportion over 20000 draws, about 0.016 at a p-value of
    // 0.5. The added 1e-12 leaves room for rounding where the p-value is 1 and the standard error
    // vanishes.
    EXPECT_NEAR(estimate, want, 4.5 * std::sqrt(want * (1 - want) / 20000) + 1e-12);
  }
}

TEST(NativeFisherMonteCarlo, ServesTotalsPastTheLegacyLimit) {
  // 100,000 observations (the legacy limit is 5,000): against the exact 2 x 2
  // p-value.
  const Rows t = {{25100, 24900}, {24900, 25100}};
  // With 1024 draws the estimate is coarse, so the exact p-value is looked for inside the reported
  // interval and not compared with the estimate.
  const tarvik_options o = monte_carlo(1024, 3);
  const tarvik_result r = fisher(t, &o);
  ASSERT_EQ(r.status, TARVIK_OK) << r.message;
  const double exact = fisher(t).pvalue;
  EXPECT_LE(r.pvalue_low, exact);
  EXPECT_GE(r.pvalue_high, exact);
}

TEST(NativeFisher, AutoFallsBackToMonteCarloPastItsShareOfTheTime) {
  const Rows hard = even_table(7, 7, 120, 4);
  tarvik_options o = options_with(TARVIK_METHOD_AUTO);
  // Short enough that the exact search on this table cannot finish in its share, with draws few
  // enough for the sampling to fit in what remains.
  o.time_limit = 0.2;
  o.draws = 2048;
  const tarvik_result r = fisher(hard, &o);
  ASSERT_EQ(r.status, TARVIK_OK) << r.message;
  EXPECT_EQ(r.method, TARVIK_METHOD_MONTE_CARLO);
  // rfind from position 0 can match only at the start, which makes this a prefix test; the text
  // that follows may differ between runs.
  EXPECT_EQ(std::string(r.note).rfind("the exact search passed its share of the time limit after", 0), 0u)
      << r.note;

  // Same table and same limit, but an explicit request for the exact method must not be answered
  // by sampling: it ends with the time-limit status instead.
  o.method = TARVIK_METHOD_EXACT;
  const tarvik_result stopped = fisher(hard, &o);
  EXPECT_EQ(stopped.status, TARVIK_TIME_LIMIT);
  // Five times the limit of 0.2, which leaves room for a slow machine and still shows that the
  // search stopped early.
  EXPECT_LT(stopped.elapsed, 1.0);
}

TEST(NativeFisher, MemoryCeilingStopsTheExactSearch) {
  const Rows hard = even_table(7, 7, 120, 4);
  tarvik_options o = options_with(TARVIK_METHOD_EXACT);
  o.memory_limit = 1 << 16;
  // No time limit is set in this test, so the status has to come from the memory ceiling.
  const tarvik_result r = fisher(hard, &o);
  EXPECT_EQ(r.status, TARVIK_SIZE_LIMIT);
  // The low ceiling stays in place for the second call: auto must get by without the exact search
  // and give the reason in its note.
  o.method = TARVIK_METHOD_AUTO;
  o.draws = 1024;
  const tarvik_result fallback = fisher(hard, &o);
  ASSERT_EQ(fallback.status, TARVIK_OK) << fallback.message;
  EXPECT_EQ(fallback.method, TARVIK_METHOD_MONTE_CARLO);
  EXPECT_NE(std::string(fallback.note).find("more than the memory limit"), std::string::npos) << fallback.note;
}

// A nonzero return asks the library to stop, so the first call already cancels.
int cancel_at_once(void*, double) { return 1; }

TEST(NativeFisher, TheProgressCallbackCancels) {
  // The exact search, and a single draw of 20 million observations: the
  // callback is called within the draw.
  const Rows hard = even_table(7, 7, 120, 4);
  const Rows huge = {{5000000, 5000000}, {5000000, 5000000}};
  for (const auto& [table, method] : {std::pair{hard, TARVIK_METHOD_EXACT}, {huge, TARVIK_METHOD_MONTE_CARLO}}) {
    tarvik_options o = options_with(method);
    // With one draw there is no gap between draws in which to cancel, so the sampling has to poll
    // the callback inside the draw.
    o.draws = 1;
    o.progress = cancel_at_once;
    const tarvik_result r = fisher(table, &o);
    EXPECT_EQ(r.status, TARVIK_CANCELLED) << r.message;
    // Bounds how long a run may take to notice the cancellation, which the status alone would not
    // show.
    EXPECT_LT(r.elapsed, 1.0);
  }
}

}  // namespace
