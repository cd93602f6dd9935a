// The native table_2xc calls: against every first row enumerated with exact
// probabilities and against 50-digit hypergeometric tails at large N, against
// the exact_ct entry where it is right, and the refusals, methods and
// controls of a native call.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "support/stack.hpp"
#include "tarvik.h"
#include "tarvik/api.h"

namespace {

// As a centre, NaN means that none is given, and a two-sided linear test then uses the
// expectation.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Call {
  // -1 is no status of the library, so a call that was not made cannot pass for one that
  // succeeded. The record r holds nothing usable until tarvik_result_init has run.
  int status = -1;
  tarvik_result r;
};

Call table_2xc(const std::vector<double>& first, const std::vector<double>& second, int statistic,
               int alternative, const std::vector<double>& scores = {}, double centre = kNaN,
               void (*set)(tarvik_options&) = nullptr) {
  // The library takes the table row by row, so the second row follows the first directly. Both
  // need the same length, because first.size() is passed as the number of columns.
  std::vector<double> table(first);
  table.insert(table.end(), second.begin(), second.end());
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = TARVIK_METHOD_EXACT;
  o.alternative = alternative;
  // The setter runs last and can override the exact method and the alternative chosen above. It is
  // a plain function pointer, so the lambdas passed here cannot capture.
  if (set) set(o);
  Call call;
  // Before the call, since the library relies on the size that init sets.
  tarvik_result_init(&call.r);
  call.status = tarvik_table_2xc(table.data(), first.size(), statistic,
                                 scores.empty() ? nullptr : scores.data(), centre, &o, &call.r);
  return call;
}

// Within `relative` of the reference (exactly 0 for a reference of 0).
void expect_close(double got, double want, double relative, const char* what) {
  if (want == 0) {
    EXPECT_EQ(got, 0) << what;
  } else {
    // Relative, so that tails near 1e-149 are tested in their digits; a fixed tolerance would
    // accept 0 for them.
    EXPECT_NEAR(got, want, relative * want) << what;
  }
}

// --- Against exact references ---------------------------------------------

struct Reference {
  const char* name;
  std::vector<double> first, second;
  int statistic;
  std::vector<double> scores;  // linear; empty: 1..c
  // The centre changes only what counts as two-sided. In the table with scores 1..4, T is 30:
  // about the expectation 25 the tail is T <= 20 or T >= 30 and has 0.0774. About 9.5 the distance
  // is 20.5 and the lower side would need T <= -11, so just the upper tail of 0.0387 is left.
  double centre;               // linear, two-sided; NaN: the expectation
  // The first three add up to 1, and equal is the probability of the observed statistic itself.
  // For the chi-square rows two_sided is a filler of 0 that the test does not read.
  double below, equal, above, two_sided;
};

// From table_2xc_references.py: small tables by every first row with rational
// probabilities; large ones by hypergeometric tails in mpmath at 50 digits,
// their linear statistic a function of one count.
const Reference kReferences[] = {
    {"chi-square [[3, 1, 4], [2, 5, 1]]", {3, 1, 4}, {2, 5, 1}, 1, {}, kNaN,
     0.8547008547008547008547008547008547008547, 0.09324009324009324009324009324009324009324,
     0.05205905205905205905205905205905205905206, 0},
    {"chi-square, a column of 0", {2, 0, 3, 1}, {1, 0, 2, 4}, 1, {}, kNaN,
     0.5244755244755244755244755244755244755245, 0.1748251748251748251748251748251748251748,
     0.3006993006993006993006993006993006993007, 0},
    {"chi-square 2 x 2", {10, 11}, {12, 11}, 1, {}, kNaN, 0.0,
     0.4533052409330141504985047662138297286571, 0.5466947590669858495014952337861702713429, 0},
    {"linear, scores 1..4", {1, 2, 3, 4}, {4, 3, 2, 1}, 2, {}, kNaN,
     0.9612894845092987507848188962740046331378, 0.02436186104916755071553833163740284483319,
     0.01434865444153369849964277208859252202905, 0.07742103098140249843036220745199073372448},
    {"linear, scores 1..4, centre 9.5", {1, 2, 3, 4}, {4, 3, 2, 1}, 2, {}, 9.5,
     0.9612894845092987507848188962740046331378, 0.02436186104916755071553833163740284483319,
     0.01434865444153369849964277208859252202905, 0.03871051549070124921518110372599536686224},
    {"linear, fractional scores", {1, 2, 0, 2}, {1, 1, 2, 2}, 2, {0.5, -1.25, 2, 3.75}, kNaN,
     0.2489177489177489177489177489177489177489, 0.1298701298701298701298701298701298701299,
     0.6212121212121212121212121212121212121212, 0.6406926406926406926406926406926406926407},
    {"linear, tied scores", {2, 1, 0, 3, 1}, {1, 2, 3, 0, 2}, 2, {0, 1, 1, 2, 2}, kNaN,
     0.5244755244755244755244755244755244755245, 0.2424242424242424242424242424242424242424,
     0.2331002331002331002331002331002331002331, 0.751981351981351981351981351981351981352},
    {"linear, one column", {2}, {3}, 2, {}, kNaN, 0.0, 1.0, 0.0, 1.0},
    {"2 x 2, N = 2e5", {50300, 49700}, {49800, 50200}, 2, {0, 1}, kNaN,
     0.012527781818225985502273150936921046313, 0.0002929022385439516068832555831531464090897,
     0.9871793159432300628908435934799258072779, 0.02564136811353987421831281304014838544419},
    {"2 x 2, N = 2e5, p near 1e-150", {52900, 47100}, {47100, 52900}, 2, {0, 1}, kNaN,
     9.059934598756198046810514362580224206828e-149, 2.372636403573121149075000167696219524844e-149,
     1.0, 2.286514200465863839177102906055288746334e-148},
    {"2 x 2, N = 2.4e7", {6002000, 5998000}, {5999000, 6001000}, 2, {0, 1}, kNaN,
     0.1102587658280607779586368209511758188955, 0.0001538663261445680421457183416986308879978,
     0.8895873678457946539992174607071255502165, 0.220825264308410692001565078585748899567},
    {"2 x 5, N = 20000, scores (0, 1, 0, 1, 1)", {2100, 1900, 2050, 1950, 2000},
     {1900, 2100, 1950, 2050, 2000}, 2, {0, 1, 0, 1, 1}, kNaN,
     0.000006965735889326011689118420955717459854098,
     0.0000009760908048267378803520006324021450974647, 0.999992058173305847250430529578411880395,
     0.00001588365338830549913894084317623920990313},
};

TEST(Table2xcApi, ExactTailsMatchTheReferences) {
  for (const Reference& c : kReferences) {
    SCOPED_TRACE(c.name);
    // The table gives the statistic as a bare 1 or 2; 2 is the linear one.
    const bool linear = c.statistic == TARVIK_2XC_LINEAR;
    for (int alternative : {TARVIK_GREATER, TARVIK_LESS, TARVIK_TWO_SIDED}) {
      // The chi-square has no lower tail and the library refuses that alternative, which the test
      // of refusals covers.
      if (!linear && alternative == TARVIK_LESS) continue;
      // The chi-square with the two-sided alternative is run as well, but it is checked as an
      // upper tail in the branches below.
      const bool two_sided = linear && alternative == TARVIK_TWO_SIDED;
      // The centre goes along only with the two-sided linear statistic; a finite centre in another
      // call would be refused.
      const Call call = table_2xc(c.first, c.second, c.statistic, alternative, c.scores,
                                  two_sided ? c.centre : kNaN);
      ASSERT_EQ(call.status, TARVIK_OK) << call.r.message;
      const tarvik_result& r = call.r;
      EXPECT_EQ(r.method, TARVIK_METHOD_EXACT);
      EXPECT_EQ(r.pvalue_low, r.pvalue);
      EXPECT_EQ(r.pvalue_high, r.pvalue);
      // The observed value belongs to both one-sided tails, so less and greater add up to 1 +
      // equal, not to 1.
      const double less = c.below + c.equal, greater = c.above + c.equal;
      if (two_sided) {
        expect_close(r.pvalue, c.two_sided, 1e-10, "two-sided");
        expect_close(r.pvalue_two_sided, c.two_sided, 1e-10, "pvalue_two_sided");
        // The two-sided walk leaves the split into below, equal and above unset. Code that needs
        // those three has to ask for one side.
        EXPECT_TRUE(std::isnan(r.probability_equal));
      } else {
        expect_close(r.probability_below, c.below, 1e-10, "below");
        expect_close(r.probability_equal, c.equal, 1e-10, "equal");
        expect_close(r.probability_above, c.above, 1e-10, "above");
        expect_close(r.pvalue, alternative == TARVIK_LESS ? less : greater, 1e-10, "p-value");
      }
      // Both one-sided tails come with each linear run, whichever alternative was asked for.
      if (linear) {
        expect_close(r.pvalue_less, less, 1e-10, "less");
        expect_close(r.pvalue_greater, greater, 1e-10, "greater");
        // The one-sided walk does not gather the two-sided tail.
        if (!two_sided) {
          EXPECT_TRUE(std::isnan(r.pvalue_two_sided));
        }
      } else {
        // Fields that have no meaning for the chi-square stay NaN and are not filled with a
        // plausible number.
        EXPECT_TRUE(std::isnan(r.pvalue_less));
        EXPECT_TRUE(std::isnan(r.expectation));
      }
    }
  }
}

TEST(Table2xcApi, StatisticExpectationAndCentre) {
  // [[1, 2, 3, 4], [4, 3, 2, 1]]: T = 1 + 4 + 9 + 16 = 30, E = (10 / 20) 50 = 25.
  const Call two = table_2xc({1, 2, 3, 4}, {4, 3, 2, 1}, 2, TARVIK_TWO_SIDED);
  ASSERT_EQ(two.status, TARVIK_OK) << two.r.message;
  EXPECT_EQ(two.r.statistic, 30);
  EXPECT_EQ(two.r.expectation, 25);
  // No centre was passed, so the result reports the expectation that was used in its place.
  EXPECT_EQ(two.r.centre, 25);
  const Call one = table_2xc({1, 2, 3, 4}, {4, 3, 2, 1}, 2, TARVIK_LESS);
  // One-sided tails use no centre, and the field says so with NaN, while the expectation is still
  // reported.
  EXPECT_TRUE(std::isnan(one.r.centre));
  EXPECT_EQ(one.r.expectation, 25);
  // The chi-square of [[4, 0], [0, 4]] and of [[3, 1], [1, 3]]: 8 and 2.
  EXPECT_EQ(table_2xc({4, 0}, {0, 4}, 1, TARVIK_GREATER).r.statistic, 8);
  // The expected count is 2 in each of the four cells; the observed ones are off by 1, and 4 x 1 /
  // 2 = 2.
  EXPECT_EQ(table_2xc({3, 1}, {1, 3}, 1, TARVIK_TWO_SIDED).r.statistic, 2);
}

TEST(Table2xcApi, ColumnsPastTheEntrysLimit) {
  // 5000 columns of one observation, one in row 1, at the last column: T is
  // the column of that observation, each with probability 1/5000.
  std::vector<double> first(5000, 0), second(5000, 1);
  first.back() = 1;
  second.back() = 0;
  // With the default scores 1..5000, T takes its largest value, 5000. The less tail is then the
  // whole distribution, and nothing lies above.
  const Call call = table_2xc(first, second, 2, TARVIK_LESS);
  ASSERT_EQ(call.status, TARVIK_OK) << call.r.message;
  EXPECT_NEAR(call.r.pvalue, 1.0, 1e-12);
  EXPECT_NEAR(call.r.probability_equal, 1.0 / 5000, 1e-15);
  EXPECT_NEAR(call.r.probability_below, 4999.0 / 5000, 1e-12);
  // Equality is right here: no table lies above the largest T, so no probability is added and no
  // rounding can enter.
  EXPECT_EQ(call.r.probability_above, 0);
}

// --- Against the entry ---------------------------------------------------

// The exact_ct entry on the same table: results[0..4].
std::vector<double> legacy(const std::vector<double>& first, const std::vector<double>& second,
                           int statistic, std::vector<double> scores, double centre, int h) {
  const std::size_t c = first.size();
  std::vector<double> totals(c);
  double b = 0, n = 0;
  for (std::size_t j = 0; j < c; ++j) {
    // Column totals, with b the total of the first row and n the grand total; the expected counts
    // and the row totals passed to the entry come from these three.
    totals[j] = first[j] + second[j];
    b += first[j];
    n += totals[j];
  }
  std::vector<double> coefficients;
  double observed = 0;
  if (statistic == 1) {
    // For the chi-square the entry takes 2c coefficients: the expected counts of the first row,
    // then those of the second. The second row's value for column j is therefore at c + j.
    for (double t : totals) coefficients.push_back(b * t / n);
    for (double t : totals) coefficients.push_back((n - b) * t / n);
    for (std::size_t j = 0; j < c; ++j) {
      const double d1 = first[j] - coefficients[j], d2 = second[j] - coefficients[c + j];
      observed += d2 * d2 / coefficients[c + j] + d1 * d1 / coefficients[j];
    }
  } else {
    // scores is a copy, so the default 1..c can be filled in here without changing the caller's
    // vector.
    if (scores.empty()) {
      for (std::size_t j = 0; j < c; ++j) scores.push_back(double(j + 1));
    }
    // For the linear statistic the coefficients are the c scores themselves.
    coefficients = scores;
    for (std::size_t j = 0; j < c; ++j) observed += first[j] * scores[j];
  }
  // A slot that the entry leaves unwritten stays NaN, and a comparison with NaN fails, so a
  // missing result cannot pass unseen.
  std::vector<double> results(5, kNaN);
  // Slots 5, 6 and 7 carry the statistic, the centre and h. The entry takes its numbers as
  // doubles, whole ones included, hence the casts.
  double options[8] = {60, 0, 0, 0, 0, double(statistic), centre, double(h)};
  // These are named variables and not literals because the entry takes its scalars by address.
  const double rows[2] = {b, n - b}, row_count = 2, columns = double(c);
  double status = 0;
  char message[TARVIK_MESSAGE_SIZE];
  exact_ct(coefficients.data(), &observed, &row_count, &columns, rows, totals.data(),
           results.data(), options, &status, message);
  EXPECT_EQ(status, 0) << message;
  return results;
}

TEST(Table2xcApi, AgreesWithTheEntryWhereItIsRight) {
  const struct {
    const char* name;
    std::vector<double> first, second;
    int statistic;
    std::vector<double> scores;
  } cases[] = {
      {"chi-square 2 x 6", {3, 5, 2, 7, 4, 6}, {6, 4, 7, 2, 5, 3}, 1, {}},
      {"chi-square, unequal totals", {1, 5, 0, 6, 2, 3, 2, 4, 0, 2}, {2, 2, 2, 3, 2, 3, 3, 4, 1, 4}, 1, {}},
      {"chi-square 2 x 10, N = 200", {6, 7, 8, 9, 10, 10, 11, 12, 13, 14}, {14, 13, 12, 11, 10, 10, 9, 8, 7, 6}, 1, {}},
      {"linear trend 2 x 10, N = 200", {6, 7, 8, 9, 10, 10, 11, 12, 13, 14}, {14, 13, 12, 11, 10, 10, 9, 8, 7, 6}, 2, {}},
      {"linear, half scores", {1, 2, 3, 1, 4, 2, 2}, {3, 4, 0, 4, 3, 0, 3}, 2, {0.5, 1.5, -1, 2.5, 0, 3, -0.5}},
      {"linear, irrational scores", {1, 1, 2, 3, 4, 1}, {4, 2, 4, 1, 3, 1}, 2,
       {1.4142135623730951, 1.7320508075688772, 2, 2.23606797749979, 2.449489742783178, 2.6457513110645907}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Call one = table_2xc(c.first, c.second, c.statistic, TARVIK_GREATER, c.scores);
    ASSERT_EQ(one.status, TARVIK_OK) << one.r.message;
    // With h = 0 the first three results are below, equal and above, and the fourth is the
    // chi-square p-value. The centre is passed as 0 for this one-sided run.
    const auto h0 = legacy(c.first, c.second, c.statistic, c.scores, 0, 0);
    EXPECT_NEAR(one.r.probability_below, h0[0], 1e-9 * h0[0]);
    EXPECT_NEAR(one.r.probability_equal, h0[1], 1e-9 * h0[1]);
    EXPECT_NEAR(one.r.probability_above, h0[2], 1e-9 * h0[2]);
    if (c.statistic == 1) {
      EXPECT_NEAR(one.r.pvalue, h0[3], 1e-9 * h0[3]);
      // The two-sided part below is for the linear statistic; for the chi-square the upper tail is
      // the whole comparison.
      continue;
    }
    const Call two = table_2xc(c.first, c.second, c.statistic, TARVIK_TWO_SIDED, c.scores);
    ASSERT_EQ(two.status, TARVIK_OK) << two.r.message;
    // The centre is taken from the native result, so both sides measure the distance from the same
    // point. h = 1 asks for the two-sided tail, the fifth result.
    const auto h1 = legacy(c.first, c.second, c.statistic, c.scores, two.r.centre, 1);
    EXPECT_NEAR(two.r.pvalue_two_sided, h1[4], 1e-9 * h1[4]);
    // The entry gives no less tail as such; it is put together from below and equal of the
    // one-sided run. The observed value has to be in it.
    EXPECT_NEAR(two.r.pvalue_less, h0[0] + h0[1], 1e-9 * (h0[0] + h0[1]));
  }
}

// --- Refusals --------------------------------------------------------------

TEST(Table2xcApi, RefusesWhatItCannotServe) {
  // The cases below keep bare pointers into these score vectors, so the vectors have to outlive
  // the loop. Each entry of huge is finite; it is the sum with counts that overflows, as 3 x 1e308
  // is already past the largest double.
  const std::vector<double> table{1, 2, 3, 4}, scores{1, 2}, infinite{1, -INFINITY},
      huge{1e308, 1e308};
  // Status 1 is invalid input and 8 the size limit: a malformed count is the caller's mistake, a
  // count past 2147483647 is valid but too large. Totals have the same bound as single counts, so
  // 2147483647 + 1 is refused for a column and for a row although each cell fits.
  const struct {
    const char* name;
    std::vector<double> table;
    std::size_t columns;
    int statistic, alternative;
    const double* scores;
    double centre;
    int status;
    const char* message;
  } cases[] = {
      {"NaN", {1, NAN, 3, 4}, 2, 2, 0, nullptr, kNaN, 1, "The count table[0][1] - nan - is not a finite number."},
      {"negative", {1, 2, -3, 4}, 2, 2, 0, nullptr, kNaN, 1, "The count table[1][0] - -3 - is negative."},
      {"not whole", {1, 2.5, 3, 4}, 2, 2, 0, nullptr, kNaN, 1, "The count table[0][1] - 2.5 - is not a whole number."},
      {"total 0", {0, 0, 0, 0}, 2, 1, 0, nullptr, kNaN, 1, "The counts of table add up to 0; they need a total of at least 1."},
      {"statistic", table, 2, 3, 0, nullptr, kNaN, 1, "The statistic - 3 - must be 1 (TARVIK_2XC_CHISQ) or 2 (TARVIK_2XC_LINEAR)."},
      {"no columns", table, 0, 2, 0, nullptr, kNaN, 1, "The number of columns - 0 - is less than 1."},
      {"chi-square, less", table, 2, 1, TARVIK_LESS, nullptr, kNaN, 1, "The chi-square has an upper tail only; the alternative TARVIK_LESS is refused."},
      {"chi-square, scores", table, 2, 1, 0, scores.data(), kNaN, 1, "The chi-square takes no scores; pass NULL."},
      {"chi-square, one row", {0, 0, 3, 4}, 2, 1, 0, nullptr, kNaN, 1, "The chi-square needs counts in both rows; row 0 of table adds up to 0."},
      {"centre, one-sided", table, 2, 2, TARVIK_GREATER, nullptr, 2.5, 1, "The centre - 2.5 - is used only by the two-sided linear statistic; pass NaN."},
      {"centre, chi-square", table, 2, 1, 0, nullptr, 2.5, 1, "The centre - 2.5 - is used only by the two-sided linear statistic; pass NaN."},
      {"centre infinite", table, 2, 2, 0, nullptr, INFINITY, 1, "The centre - inf - is not a finite number."},
      {"score infinite", table, 2, 2, 0, infinite.data(), kNaN, 1, "The value scores[1] - -inf - is not a finite number."},
      {"scores past a double", table, 2, 2, 0, huge.data(), kNaN, 1, "The scores are too large: the statistic can pass the range of a double."},
      {"count past 32 bits", {1, 2147483648.0, 3, 4}, 2, 2, 0, nullptr, kNaN, 8, "The count table[0][1] - 2147483648 - exceeds 2147483647."},
      {"column past 32 bits", {1, 2147483647.0, 3, 1}, 2, 2, 0, nullptr, kNaN, 8, "The total of column 1 of table - 2147483648 - exceeds 2147483647."},
      {"row past 32 bits", {2147483647.0, 1, 0, 0}, 2, 2, 0, nullptr, kNaN, 8, "The total of row 0 of table - 2147483648 - exceeds 2147483647."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tarvik_options o;
    // The method stays at its default, auto, and still none of these inputs may end in a Monte
    // Carlo answer.
    tarvik_options_init(&o);
    o.alternative = c.alternative;
    tarvik_result r;
    tarvik_result_init(&r);
    EXPECT_EQ(tarvik_table_2xc(c.table.data(), c.columns, c.statistic, c.scores, c.centre, &o, &r),
              c.status);
    EXPECT_EQ(r.status, c.status);
    EXPECT_STREQ(r.message, c.message);
    // A refusal leaves the NaN of an unanswered call, so a caller who ignores the status does not
    // read a p-value.
    EXPECT_TRUE(std::isnan(r.pvalue));
  }
  tarvik_result r;
  tarvik_result_init(&r);
  // Null options are accepted and mean the defaults, so the refusal is about the table alone.
  EXPECT_EQ(tarvik_table_2xc(nullptr, 2, 1, nullptr, kNaN, nullptr, &r), TARVIK_INVALID_INPUT);
  EXPECT_STREQ(r.message, "The array table is NULL.");
}

// --- Methods and controls --------------------------------------------------

// 2 x 40 of one observation a column and irrational scores: nothing settles
// early, the open partial tables double at each stage.
std::vector<double> open_scores() {
  std::vector<double> s;
  // Square roots of 2 to 41. With whole scores many partial sums would coincide and could be
  // merged, and the search would stay small.
  for (int j = 0; j < 40; ++j) s.push_back(std::sqrt(j + 2.0));
  return s;
}
std::vector<double> alternate(int value) {
  std::vector<double> row;
  // alternate(0) has its ones in the even columns and alternate(1) in the odd ones. Used as two
  // rows they give each column a total of 1 and each row a total of 20.
  for (int j = 0; j < 40; ++j) row.push_back(j % 2 == value ? 1 : 0);
  return row;
}

TEST(Table2xcApi, AutoFallsBackToMonteCarloPastTheMemoryLimit) {
  const auto scores = open_scores();
  const Call fallback = table_2xc(alternate(0), alternate(1), 2, TARVIK_TWO_SIDED, scores, kNaN,
                                  [](tarvik_options& o) {
                                    // The helper has already chosen the exact method, so the
                                    // fallback has to be asked for by setting auto again.
                                    o.method = TARVIK_METHOD_AUTO;
                                    // 1 MiB, which this search outgrows; the default limit would
                                    // leave it far more room before it gave up.
                                    o.memory_limit = 1 << 20;
                                    o.draws = 2048;
                                  });
  ASSERT_EQ(fallback.status, TARVIK_OK) << fallback.r.message;
  EXPECT_EQ(fallback.r.method, TARVIK_METHOD_MONTE_CARLO);
  EXPECT_EQ(std::string(fallback.r.note).rfind("the exact search needed ", 0), 0u) << fallback.r.note;
  EXPECT_EQ(fallback.r.draws, 2048u);
  // What the exact search had gathered is not mixed into the sampled answer.
  EXPECT_TRUE(std::isnan(fallback.r.probability_equal));

  // The same table and limit without auto: the search stops at the same obstacle, but reports it
  // as a status because no other method may step in.
  const Call exact = table_2xc(alternate(0), alternate(1), 2, TARVIK_TWO_SIDED, scores, kNaN,
                               [](tarvik_options& o) { o.memory_limit = 1 << 20; });
  EXPECT_EQ(exact.status, TARVIK_SIZE_LIMIT);
  // The message says needs where the note of the fallback says needed, so the two prefixes are not
  // interchangeable.
  EXPECT_EQ(std::string(exact.r.message).rfind("The exact search needs ", 0), 0u);
}

TEST(Table2xcApi, MonteCarloIsFixedByTheSeedAndCoversTheExactValue) {
  const std::vector<double> first{6, 7, 8, 9, 10, 10, 11, 12, 13, 14},
      second{14, 13, 12, 11, 10, 10, 9, 8, 7, 6};
  for (int statistic : {1, 2}) {
    SCOPED_TRACE(statistic);
    // The exact run is the yardstick: its p-value has to lie in the interval of the sampled one.
    const Call exact = table_2xc(first, second, statistic, TARVIK_GREATER);
    ASSERT_EQ(exact.status, TARVIK_OK);
    auto monte_carlo = [](tarvik_options& o) {
      o.method = TARVIK_METHOD_MONTE_CARLO;
      o.draws = 50000;
      // With the seed fixed, coverage at 99.9% is a repeatable check and not one that fails now
      // and then.
      o.seed = 12345;
      o.confidence_level = 0.999;
    };
    const Call mc = table_2xc(first, second, statistic, TARVIK_GREATER, {}, kNaN, monte_carlo);
    ASSERT_EQ(mc.status, TARVIK_OK) << mc.r.message;
    EXPECT_EQ(mc.r.method, TARVIK_METHOD_MONTE_CARLO);
    EXPECT_EQ(mc.r.draws, 50000u);
    // Equality across methods: both have to compute the observed statistic in the same way, or
    // draws that tie with it could be counted differently.
    EXPECT_EQ(mc.r.statistic, exact.r.statistic);
    EXPECT_LE(mc.r.pvalue_low, exact.r.pvalue);
    EXPECT_GE(mc.r.pvalue_high, exact.r.pvalue);
    const Call again = table_2xc(first, second, statistic, TARVIK_GREATER, {}, kNaN, monte_carlo);
    EXPECT_EQ(again.r.exceedances, mc.r.exceedances);
    if (statistic == 2) {
      // The other tails from the same draws, about the expectation.
      const Call two = table_2xc(first, second, 2, TARVIK_TWO_SIDED);
      // The standard error of a share from 50000 draws is at most 0.5 / sqrt(50000), about 0.0022,
      // so 0.01 is more than four of them.
      EXPECT_NEAR(mc.r.pvalue_less, exact.r.pvalue_less, 0.01);
      EXPECT_NEAR(mc.r.pvalue_two_sided, two.r.pvalue_two_sided, 0.01);
    }
  }
}

// A nonzero return asks for cancellation, here at the first report.
int cancel(void*, double) { return 1; }

TEST(Table2xcApi, TheTimeLimitAndCancellationStopTheExactSearch) {
  const auto scores = open_scores();
  const Call late = table_2xc(alternate(0), alternate(1), 2, TARVIK_TWO_SIDED, scores, kNaN,
                              [](tarvik_options& o) {
                                o.time_limit = 0.05;
                                // 8 GiB, so that time runs out first. Under a small limit this
                                // table ends with the size status, as the test of the fallback
                                // shows.
                                o.memory_limit = std::uint64_t{8} << 30;
                              });
  EXPECT_EQ(late.status, TARVIK_TIME_LIMIT) << late.r.message;
  // Generous against the 0.05 s asked for, to allow for a slow machine, yet tight enough to show
  // that the clock is read during the search.
  EXPECT_LT(late.r.elapsed, 1.0);
  const Call cancelled = table_2xc(alternate(0), alternate(1), 2, TARVIK_TWO_SIDED, scores, kNaN,
                                   [](tarvik_options& o) {
                                     // No time limit is set here, so the callback is what has to
                                     // end the search; the memory limit is raised for the same
                                     // reason as above.
                                     o.progress = cancel;
                                     o.memory_limit = std::uint64_t{8} << 30;
                                   });
  EXPECT_EQ(cancelled.status, TARVIK_CANCELLED) << cancelled.r.message;

  // A Monte Carlo run past its limit keeps the blocks it completed.
  const Call draws = table_2xc({600000, 400000}, {400000, 600000}, 2, TARVIK_GREATER, {}, kNaN,
                               [](tarvik_options& o) {
                                 o.method = TARVIK_METHOD_MONTE_CARLO;
                                 // 2^40 draws cannot be made in 0.2 s, so the limit is sure to be
                                 // what ends the run.
                                 o.draws = std::uint64_t{1} << 40;
                                 o.time_limit = 0.2;
                               });
  // Unlike the exact method, Monte Carlo stopped by the clock returns OK: the completed draws are
  // a valid estimate with a wider interval. A caller learns of the shortfall from time_limited and
  // draws, not from the status.
  ASSERT_EQ(draws.status, TARVIK_OK) << draws.r.message;
  EXPECT_EQ(draws.r.time_limited, 1);
  // The block cut short by the clock is left out, so the count is a multiple of the block size.
  EXPECT_EQ(draws.r.draws % TARVIK_BLOCK_DRAWS, 0u);
  EXPECT_LT(draws.r.elapsed, 2.0);
}

}  // namespace
