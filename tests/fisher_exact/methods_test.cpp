// The two ways of walking the network against each other and against an
// enumeration of every table: the fast walk (exact bounds, sorted past paths,
// stores sized by need) must give the reference's answers.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fisher_exact/fast_network.hpp"
#include "fisher_exact/fexact_attempt.hpp"
#include "fisher_exact/deviance_form.hpp"
#include "fisher_exact/fexact_network.hpp"
#include "fisher_exact/margins.hpp"
#include "fisher_exact/stores.hpp"
#include "fisher_exact/problem.hpp"
#include "fisher_exact/oracle.hpp"
#include "frame/budget.hpp"
#include "support/library.hpp"

namespace {

using tarvik::fexact::Method;
using tarvik::testing::fisher_oracle;
using tarvik::testing::Rows;
using tarvik::testing::column_major;
using tarvik::testing::even_table;

struct Result {
  double observed = -1, p_value = -1, status = -1;
  std::string message, printed;
};

Result solve(const Rows& t, Method method, double units = 4e6) {
  const auto r = static_cast<std::int32_t>(t.size()), c = static_cast<std::int32_t>(t[0].size());
  std::vector<std::int32_t> table;
  for (std::int32_t j = 0; j < c; ++j) {
    for (std::int32_t i = 0; i < r; ++i) table.push_back(t[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
  }
  double record[2] = {100, 0};
  tarvik::frame::Budget budget(record);
  budget.start();
  Result out;
  // What the entry prints for each failed attempt.
  const auto a = tarvik::fexact::fexact_with_retries(
      r, c, table, r, {}, static_cast<std::int64_t>(units), budget, method,
      [&](const tarvik::frame::Ending& e) { out.printed += "\n FEXACT error:\n " + e.message + "\n"; });
  if (a.ran) {
    out.observed = a.observed;
    out.p_value = a.p_value;
  }
  out.status = a.ending.complete() ? 0 : a.ending.code;
  out.message = a.ending.message;
  return out;
}

// Relative agreement, or absolute near 1 where the sums round differently.
void expect_same(double got, double want, const std::string& what) {
  const double tolerance = std::max(1e-9 * std::abs(want), want > 0.5 ? 1e-12 : 0.0);
  EXPECT_NEAR(got, want, tolerance) << what;
}

TEST(FexactMethods, MatchTheEnumerationOfAllTables) {
  std::vector<Rows> cases = {
      {{3, 1}, {1, 3}},                                         // the lady tasting tea
      {{10, 0}, {0, 10}},
      {{1, 2, 3}, {4, 5, 6}},
      {{0, 3, 1, 4, 2, 0}, {2, 1, 0, 0, 3, 5}},
      {{5, 0}, {0, 3}, {2, 2}, {1, 4}},                         // used transposed
      {{2, 0, 1}, {1, 3, 0}, {0, 1, 4}},
      {{3, 1, 2, 0}, {1, 2, 0, 3}, {2, 2, 1, 1}},
      {{1, 0, 2, 1}, {0, 3, 1, 0}, {2, 1, 0, 1}, {1, 1, 1, 2}},
      {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}},                        // the most probable table: p = 1
      {{7, 0, 0}, {0, 6, 0}, {0, 0, 5}},                        // the most extreme
      {{4, 0, 3}, {0, 0, 0}, {1, 2, 5}},                        // a zero row
      {{0, 0, 0}, {3, 0, 1}, {0, 0, 0}, {1, 0, 4}},             // zero rows and a zero column
      {{2, 3, 1, 4, 0}},                                        // a single row: one table
      {{10, 2, 3, 1, 0, 4}, {3, 8, 1, 2, 5, 1}},
      {{1, 0, 1, 0, 1, 2, 0}, {0, 1, 0, 1, 1, 0, 2}, {1, 1, 0, 0, 0, 1, 1}},  // two columns hold the rest
      {{3, 0, 0, 1}, {0, 2, 0, 0}, {0, 0, 4, 0}, {1, 0, 0, 3}, {0, 1, 1, 0}},
  };
  for (unsigned seed = 1; seed <= 6; ++seed) {
    cases.push_back(even_table(3, 4, 14, seed));
    cases.push_back(even_table(4, 4, 12, seed));
    cases.push_back(even_table(2, 7, 20, seed));
  }
  for (const Rows& t : cases) {
    SCOPED_TRACE(::testing::PrintToString(t));
    const auto want = fisher_oracle(t);
    const Result fast = solve(t, Method::fast), reference = solve(t, Method::reference);
    ASSERT_EQ(fast.status, 0) << fast.message;
    ASSERT_EQ(reference.status, 0) << reference.message;
    EXPECT_EQ(fast.printed, "");
    expect_same(fast.p_value, want.p_value, "fast against the enumeration");
    expect_same(reference.p_value, want.p_value, "reference against the enumeration");
    expect_same(fast.p_value, reference.p_value, "fast against the reference");
    EXPECT_EQ(fast.observed, reference.observed);  // the same terms in the same order
  }
}

TEST(FexactMethods, AgreeOnTablesTooLargeToEnumerate) {
  // Sizes the reference still finishes in a fraction of a second: every
  // shape the fast walk treats apart (two rows, two columns left, the general
  // bounds, many past paths per node).
  std::vector<Rows> cases = {
      {{0, 0, 0, 1, 2, 0, 1, 1, 2, 2, 1, 2, 1, 0, 2}, {38, 28, 35, 35, 32, 23, 20, 33, 20, 34, 27, 23, 20, 20, 37}},
      {{4, 5, 6, 5, 3, 6, 1, 0}, {0, 1, 0, 0, 3, 4, 1, 3}, {4, 4, 2, 4, 3, 0, 0, 3}},
      {{5, 3, 2, 0, 1, 0}, {0, 0, 11, 7, 2, 5}, {1, 0, 0, 0, 0, 1}, {1, 0, 7, 6, 7, 2}},
      // Totals in the thousands: completion weights too far apart for one
      // span of exponentials.
      {{900, 600, 300, 100}, {700, 500, 400, 200}},
  };
  for (unsigned seed = 1; seed <= 4; ++seed) {
    cases.push_back(even_table(5, 5, 40, seed));
    cases.push_back(even_table(3, 8, 50, seed));
    cases.push_back(even_table(2, 12, 90, seed));
    cases.push_back(even_table(6, 4, 36, seed));
    cases.push_back(even_table(7, 7, 30, seed));
  }
  for (const Rows& t : cases) {
    SCOPED_TRACE(::testing::PrintToString(t));
    const Result fast = solve(t, Method::fast), reference = solve(t, Method::reference, 4e7);
    ASSERT_EQ(reference.status, 0) << reference.message;
    ASSERT_EQ(fast.status, 0) << fast.message;
    expect_same(fast.p_value, reference.p_value, "fast against the reference");
    EXPECT_EQ(fast.observed, reference.observed);
  }
}

// The problem of t built with `options` (a refusal fails the test).
tarvik::fexact::Problem problem_of(const Rows& t, const tarvik::fexact::ProblemOptions& options) {
  const auto r = static_cast<std::int32_t>(t.size()), c = static_cast<std::int32_t>(t[0].size());
  std::int32_t total = 0;
  const std::vector<std::int32_t> table = column_major(t, total);
  double record[2] = {100, 0};
  tarvik::frame::Budget budget(record);
  tarvik::fexact::Problem problem;
  const auto built = tarvik::fexact::build_problem({r, c, table, total}, options, budget, {}, problem);
  EXPECT_TRUE(built.complete()) << built.message;
  return problem;
}

// The fast walk alone on a problem built with `options`, its last stage
// settled every run_batch arcs and a daughter merged over windows once its
// entries pass window_entries: the p-value and the observed probability.
std::pair<double, double> walk_with(const Rows& t, const tarvik::fexact::ProblemOptions& options,
                                    std::size_t run_batch = 0, std::size_t window_entries = 0) {
  const tarvik::fexact::Problem problem = problem_of(t, options);
  double record[2] = {100, 0};
  tarvik::frame::Budget budget(record);
  budget.start();
  const auto outcome = tarvik::fexact::fast_network(problem, budget, run_batch, window_entries);
  EXPECT_TRUE(outcome.ending.complete()) << outcome.ending.message;
  return {outcome.p_value, problem.observed_probability};
}

double fast_walk(const Rows& t, std::size_t run_batch, std::size_t window_entries = 0) {
  return walk_with(t, {}, run_batch, window_entries).first;
}

// Each table against the reference, the fast walk run at every setting of
// one of its knobs.
template <class Walk>
void expect_every_setting_agrees(const std::vector<Rows>& cases,
                                 std::initializer_list<std::size_t> settings, const std::string& knob,
                                 Walk walk) {
  for (const Rows& t : cases) {
    SCOPED_TRACE(::testing::PrintToString(t));
    const Result reference = solve(t, Method::reference, 4e7);
    ASSERT_EQ(reference.status, 0) << reference.message;
    for (std::size_t setting : settings) {
      expect_same(walk(t, setting), reference.p_value, knob + " " + std::to_string(setting));
    }
  }
}

TEST(FexactMethods, TheLastStageSettledInBatchesGivesTheSameAnswer) {
  // Batches of one arc and of a few: daughters of many runs (merged) and of
  // few, settled over several batches with their completions kept between.
  std::vector<Rows> cases = {{{900, 600, 300, 100}, {700, 500, 400, 200}}};
  for (unsigned seed = 1; seed <= 3; ++seed) {
    cases.push_back(even_table(5, 5, 40, seed));
    cases.push_back(even_table(4, 6, 36, seed));
  }
  expect_every_setting_agrees(cases, {0, 1, 7, 1000}, "batch",
                              [](const Rows& t, std::size_t batch) { return fast_walk(t, batch); });
}

TEST(FexactMethods, DaughtersMergedOverWindowsGiveTheSameAnswer) {
  // Tables small enough to hold only a few entries per window: daughters of
  // many runs (many columns, or many rows placed at once) merged in one
  // window, in a few, and in as many as their runs allow.
  std::vector<Rows> cases = {
      {{0, 0, 0, 1, 2, 0, 1, 1, 2, 2, 1, 2, 1, 0, 2}, {38, 28, 35, 35, 32, 23, 20, 33, 20, 34, 27, 23, 20, 20, 37}},
      {{900, 600, 300, 100}, {700, 500, 400, 200}},
  };
  for (unsigned seed = 1; seed <= 3; ++seed) {
    cases.push_back(even_table(5, 5, 40, seed));
    cases.push_back(even_table(3, 8, 50, seed));
    cases.push_back(even_table(2, 12, 90, seed));
  }
  expect_every_setting_agrees(cases, {0, 1, 8, 64}, "window entries",
                              [](const Rows& t, std::size_t entries) { return fast_walk(t, 0, entries); });
}

TEST(FexactMethods, WorkspaceRetriesOfEachMethod) {
  // The reference's stores live in the block, so a block that holds the fixed
  // arrays can still be too small for the stores; the fast walk sizes its
  // stores by need and needs only the fixed arrays to fit.
  const Rows t = {{3, 1, 2, 0, 1}, {1, 2, 0, 3, 2}, {2, 2, 1, 1, 0}, {0, 1, 3, 1, 2}};
  const std::string out = "\n FEXACT error:\n Out of workspace.\n";
  const std::string ldkey = "\n FEXACT error:\n LDKEY is too small for this problem.\nTry increasing the size of the workspace.\n";
  const Result reference = solve(t, Method::reference, 1000), fast = solve(t, Method::fast, 1000);
  EXPECT_EQ(reference.printed, out + out + ldkey);
  EXPECT_EQ(fast.printed, out + out);
  EXPECT_EQ(fast.status, 0);
  expect_same(fast.p_value, reference.p_value, "fast against the reference");
}

// The fast walk on the native face's deviance form of ln k!.
std::pair<double, double> deviance_walk(const Rows& t, bool transpose = false) {
  tarvik::fexact::ProblemOptions options;
  options.log_factorials = tarvik::fexact::LogFactorials::deviance;
  options.transpose_square = transpose;
  return walk_with(t, options);
}

TEST(FexactMethods, DevianceFormGivesTheEnumerationsAnswers) {
  // The arcs carry their cells alone and the completions' weights come from
  // saddle-point terms: the p-values of ln k! all the same, through empty
  // rows (whose cells weigh L[0] = m) and both orientations.
  const std::vector<Rows> cases = {
      {{1, 2, 3}, {4, 5, 6}},
      {{5, 0}, {0, 3}, {2, 2}, {1, 4}},
      {{2, 0, 1}, {1, 3, 0}, {0, 1, 4}},
      {{3, 1, 2, 0}, {1, 2, 0, 3}, {2, 2, 1, 1}},
      {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}},
      {{7, 0, 0}, {0, 6, 0}, {0, 0, 5}},
      {{4, 0, 3}, {0, 0, 0}, {1, 2, 5}},
      {{0, 0, 0}, {3, 0, 1}, {0, 0, 0}, {1, 0, 4}},
      {{10, 2, 3, 1, 0, 4}, {3, 8, 1, 2, 5, 1}},
      {{1, 0, 1, 0, 1, 2, 0}, {0, 1, 0, 1, 1, 0, 2}, {1, 1, 0, 0, 0, 1, 1}},
      even_table(3, 4, 14, 2),
      even_table(4, 4, 12, 3),
      even_table(2, 7, 20, 4),
  };
  for (const Rows& t : cases) {
    SCOPED_TRACE(::testing::PrintToString(t));
    const auto want = fisher_oracle(t);
    for (const bool transpose : {false, true}) {
      const auto [p_value, observed] = deviance_walk(t, transpose);
      expect_same(p_value, want.p_value, "fast");
      EXPECT_NEAR(observed, want.observed, 1e-12 * want.observed);
    }
  }
}

TEST(FexactMethods, DevianceFormAgreesWithTheReferenceOnLargerTables) {
  // Shapes that take the general bounds and the shortest-path search, and a
  // square table walked transposed.
  std::vector<Rows> cases = {{{5, 3, 2, 0, 1, 0}, {0, 0, 11, 7, 2, 5}, {1, 0, 0, 0, 0, 1}, {1, 0, 7, 6, 7, 2}}};
  for (unsigned seed = 1; seed <= 3; ++seed) {
    cases.push_back(even_table(5, 5, 40, seed));
    cases.push_back(even_table(6, 4, 36, seed));
    cases.push_back(even_table(7, 7, 30, seed));
    cases.push_back(even_table(3, 8, 50, seed));
  }
  for (const Rows& t : cases) {
    SCOPED_TRACE(::testing::PrintToString(t));
    const Result reference = solve(t, Method::reference, 4e7);
    ASSERT_EQ(reference.status, 0) << reference.message;
    for (const bool transpose : {false, true}) {
      expect_same(deviance_walk(t, transpose).first, reference.p_value, "deviance fast against the reference");
    }
  }
}

TEST(FexactMethods, DevianceFormAgreesWithLnKFactorialPastSmallTotals) {
  // Totals past the products of small factorials, whose weights are then
  // formed from exponentials: against the same walk on ln k! itself, which
  // keeps some 1e-12 here (the reference merges its past paths within its
  // tolerance, which already costs some 1e-9 at these sizes).
  std::vector<Rows> cases = {
      {{60, 35, 20}, {30, 45, 15}, {10, 25, 40}},
      {{0, 0, 0, 1, 2, 0, 1, 1, 2, 2, 1, 2, 1, 0, 2}, {38, 28, 35, 35, 32, 23, 20, 33, 20, 34, 27, 23, 20, 20, 37}},
  };
  cases.push_back(even_table(4, 4, 200, 1));
  cases.push_back(even_table(3, 5, 170, 2));
  for (const Rows& t : cases) {
    SCOPED_TRACE(::testing::PrintToString(t));
    const double want = walk_with(t, {}).first;
    for (const bool transpose : {false, true}) {
      const double got = deviance_walk(t, transpose).first;
      EXPECT_NEAR(got, want, 1e-10 * want);
    }
  }
}

TEST(FexactMethods, TheReferenceRefusesTheDevianceForm) {
  // Its stores take a value above 0 for a bound not yet computed, and its
  // searches leave zero cells out: a table whose L[0] is not 0 would give
  // wrong bounds without a word.
  tarvik::fexact::ProblemOptions options;
  options.log_factorials = tarvik::fexact::LogFactorials::deviance;
  const tarvik::fexact::Problem problem = problem_of({{1, 2, 3}, {4, 5, 6}}, options);
  double record[2] = {100, 0};
  tarvik::frame::Budget budget(record);
  budget.start();
  const auto outcome = tarvik::fexact::fexact_network(problem, budget);
  EXPECT_EQ(outcome.ending.code, 99);
}

// The centred ln k! - k (ln N - 1) that the native walk took before the
// deviance form, walked as ln k! itself is (the column totals' terms in the
// arcs): kept here to show what the deviance form buys. L holds the table.
tarvik::fexact::Problem centred_problem(const Rows& t, std::vector<double>& L) {
  const auto r = static_cast<std::int32_t>(t.size()), c = static_cast<std::int32_t>(t[0].size());
  std::int32_t total = 0;
  const std::vector<std::int32_t> table = column_major(t, total);
  tarvik::fexact::ProblemOptions options;
  options.key_limit = std::numeric_limits<std::int64_t>::max();
  tarvik::fexact::Problem problem = problem_of(t, options);
  const double n = total;
  L.assign(static_cast<std::size_t>(total) + 1, 0);
  for (std::int32_t k = 1; k <= total; ++k) {
    const double x = k;
    L[static_cast<std::size_t>(k)] =
        (2 * k < total ? x * std::log(x / n) : x * std::log1p((x - n) / n)) + tarvik::fexact::stirling_part(x);
  }
  problem.log_fact = L;
  problem.observed = tarvik::fexact::observed_length(r, c, table, r, problem.cols, L);
  problem.constant = tarvik::fexact::table_constant(problem.rows, total, L);
  return problem;
}

// ln P of the observed table as a problem forms it: its path length, the
// tolerance taken off, less D (the arithmetic of every path's weight).
double observed_log_probability(const tarvik::fexact::Problem& p) {
  return p.observed - tarvik::fexact::kTolerance - p.constant;
}

TEST(FexactMethods, DevianceFormKeepsATablesWeightAtLargeTotals) {
  // Near-even tables of N = 2e6 and 2e7 against mpmath
  // (deviance_form_references.py): the centred lengths, sums of terms some
  // N ln N / 30 in size, have drifted by 3e-10 at 2e7; the deviance form's
  // by a few units in the last place of a log-probability near 20.
  const struct {
    Rows table;
    double want;
  } cases[] = {
      {{{333400, 333100, 333600}, {333200, 333700, 333000}}, -13.87229823300570154989663},
      {{{3334000, 3331000, 3336000}, {3332000, 3337000, 3330000}}, -21.2146672100853345438852},
      {{{222300, 222000, 222500}, {222100, 222400, 222200}, {222600, 221900, 222000}}, -26.95130953844202765556104},
  };
  double worst_centred = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.table));
    tarvik::fexact::ProblemOptions options;
    options.log_factorials = tarvik::fexact::LogFactorials::deviance;
    options.key_limit = std::numeric_limits<std::int64_t>::max();
    const tarvik::fexact::Problem problem = problem_of(c.table, options);
    EXPECT_NEAR(observed_log_probability(problem), c.want, 1e-13);
    std::vector<double> L;
    const double centred = std::fabs(observed_log_probability(centred_problem(c.table, L)) - c.want);
    worst_centred = std::max(worst_centred, centred);
  }
  EXPECT_GT(worst_centred, 1e-10);
}

TEST(FexactMethods, DevianceFormAgainstTheCentredOnLargerTotals) {
  // p-values against every table in long double. On near-even margins the
  // deviance form's error falls well below the centred one's; on very
  // uneven columns (the third table) the cells lie far from the mean cell
  // and the two are alike (the lengths there are some N / 2 in size).
  const struct {
    Rows table;
    bool even;
  } cases[] = {
      {{{700, 560, 250}, {640, 620, 230}}, true},
      {{{12000, 3000, 800}, {11500, 3500, 600}}, false},
      {{{28, 35, 25}, {30, 26, 33}, {32, 27, 29}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.table));
    const auto want = static_cast<double>(tarvik::testing::long_double_oracle(c.table));
    const double deviance = std::fabs(deviance_walk(c.table).first / want - 1);
    std::vector<double> L;
    const tarvik::fexact::Problem centred = centred_problem(c.table, L);
    double record[2] = {100, 0};
    tarvik::frame::Budget budget(record);
    budget.start();
    const double centred_error = std::fabs(tarvik::fexact::fast_network(centred, budget).p_value / want - 1);
    EXPECT_LT(deviance, 1e-10);
    EXPECT_LT(centred_error, 1e-10);
    if (c.even) {
      EXPECT_LT(deviance, centred_error);
    }
  }
}

TEST(FexactMethods, DevianceFormIsLnKFactorialLessALine) {
  for (const double m : {0.25, 1.0, 2.5, 17.0, 1000.0 / 6, 123457.0 / 9}) {
    const std::int64_t n = std::max<std::int64_t>(40, static_cast<std::int64_t>(9 * m));
    std::vector<double> L(static_cast<std::size_t>(n) + 1);
    tarvik::fexact::fill_deviance_log_factorials(L, m);
    EXPECT_EQ(L[0], m);
    const long double log_m = std::log(static_cast<long double>(m));
    for (std::int64_t k = 1; k <= n; k += 1 + n / 500) {
      const long double log_fact = std::lgamma(k + 1.0L);
      const long double want = log_fact - k * log_m + m;
      // The deviance cancels its own terms (some 1e-16 of k + m where k is
      // well away from m); long double leaves some 1e-19 of the magnitudes
      // it cancels.
      const double rounding = 4e-16 * (static_cast<double>(k) + m) + 1e-15 * L[static_cast<std::size_t>(k)] +
                              2e-18 * static_cast<double>(log_fact + k * std::fabs(log_m) + m);
      EXPECT_NEAR(L[static_cast<std::size_t>(k)], static_cast<double>(want), rounding) << m << " " << k;
      EXPECT_GT(L[static_cast<std::size_t>(k)], 0.0);
    }
  }
}

}  // namespace
