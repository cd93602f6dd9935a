// The native median test: exact p-values against rational references (see
// median_test_references.py), against brute force and against the legacy
// entries; its statistic, median and table as scipy gives them; the Monte
// Carlo draws; the input policy; the methods and the caller's controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "frame/budget.hpp"
#include "kernel/generators.hpp"
#include "median_test/label_deal.hpp"
#include "median_test/oracle.hpp"
#include "support/library.hpp"
#include "tarvik.h"
#include "tarvik/api.h"

namespace {

using tarvik::testing::Grouped;

// The input of one call in the flat layout the entry takes: the values of group 0, then group 1,
// and so on, with sizes saying where one group ends and the next begins. The call gets bare
// pointers, so the sizes must add up to data.size().
struct Sample {
  std::vector<double> data;
  std::vector<size_t> sizes;
  int ties = TARVIK_TIES_BELOW;
};

// An empty group keeps its place as a size of 0, so sizes.size() is the number of groups k with
// the empty ones included.
Sample from(const Grouped& g, int ties = TARVIK_TIES_BELOW) {
  Sample s{g.data(), {}, ties};
  for (const auto& group : g.groups) s.sizes.push_back(group.size());
  return s;
}

// Group j holds counts[j] ones and zeros for the rest; the ties rule puts
// exactly the ones above the median (it is 0, 0.5 or 1).
Sample ones_and_zeros(const std::vector<size_t>& sizes, const std::vector<size_t>& counts) {
  Sample s{{}, sizes, TARVIK_TIES_BELOW};
  size_t total = 0, above = 0;
  for (size_t j = 0; j < sizes.size(); ++j) {
    // counts[j] must not exceed sizes[j]: the data would hold just sizes[j] ones while above still
    // adds the full count, and the ties rule below could be chosen wrongly.
    for (size_t i = 0; i < sizes[j]; ++i) s.data.push_back(i < counts[j] ? 1.0 : 0.0);
    total += sizes[j];
    above += counts[j];
  }
  // With more ones than zeros the median is 1 and nothing lies strictly above it, so the ones have
  // to count as above by the ties rule. At exactly half, as with 35 ones among 70 values, the
  // median is 0.5 and the default rule already separates them.
  if (2 * above > total) s.ties = TARVIK_TIES_ABOVE;
  return s;
}

// Starts from the library's own defaults, so a test sets just the fields it is about.
tarvik_options options(int method) {
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = method;
  return o;
}

// The table, when wanted, needs room for two rows of k doubles. The status comes back twice, as
// the return value and in the result, and the two must agree; whether it is the right status is
// left to the caller, who gets the result even after a refusal.
tarvik_result run(const Sample& s, const tarvik_options& o, double* table = nullptr) {
  tarvik_result r;
  tarvik_result_init(&r);
  const int status = tarvik_median_test(s.data.data(), s.sizes.data(), s.sizes.size(), s.ties,
                                        table, &o, &r);
  EXPECT_EQ(status, r.status);
  return r;
}

tarvik_result exact(const Sample& s) { return run(s, options(TARVIK_METHOD_EXACT)); }

// The legacy entries on the same data: mb_exact's p-value and T, mb_mc's
// chi-square.
struct Legacy {
  // NaN equals nothing and lies near nothing, so a field left unset would fail its comparison
  // instead of passing by chance.
  double p = NAN, t = NAN, chisq = NAN;

  explicit Legacy(const Sample& s) {
    // These entries take their numbers through pointers to double, so the sizes and k are
    // converted first.
    std::vector<double> sizes(s.sizes.begin(), s.sizes.end());
    const double k = static_cast<double>(s.sizes.size()), ignored = 0, draws = 0, seed = 1;
    // The third element carries the ties rule: 1 counts values equal to the median as above, 0 as
    // below.
    double budget[3] = {60, 0, s.ties == TARVIK_TIES_ABOVE ? 1.0 : 0.0};
    double results[2], status = 0;
    char message[TARVIK_MESSAGE_SIZE];
    mb_exact(s.data.data(), sizes.data(), &k, &ignored, results, budget, &status, message);
    EXPECT_EQ(status, 0) << message;
    // Both values have to be copied out here, because the mb_mc call below writes into the same
    // results array.
    p = results[0];
    t = results[1];
    // Called with zero draws, since just the chi-square in results[1] is wanted and not a
    // simulated p-value.
    mb_mc(s.data.data(), sizes.data(), &k, &ignored, results, &draws, &seed, budget, &status,
          message);
    chisq = results[1];
  }
};

TEST(NativeMedianTest, ExactPValuesMatchRationalReferences) {
  // Five ones among 2400 values: one each in groups 0, 1196 and 1197, and both values of group 2.
  // The median is 0, so the default ties rule puts exactly these five above it.
  std::vector<size_t> many(1200, 2), many_counts(1200, 0);
  for (size_t j : {0u, 1196u, 1197u}) many_counts[j] = 1;
  many_counts[2] = 2;
  // The references carry more digits than a double holds and round to the nearest one. The second
  // case can be checked by hand: of the C(10,5) = 252 ways to place the five high values, 25 give
  // a 4-1 split and 1 gives 5-0; doubled for the mirror images that is 52 / 252 = 0.20635.
  const struct {
    const char* name;
    std::vector<size_t> sizes, counts;
    double p;
  } cases[] = {
      // The legacy entry gives 1.0000000001 here.
      {"three groups of 8, balanced", {8, 8, 8}, {4, 4, 4}, 1.0},
      {"two groups of five, 4 and 1", {5, 5}, {4, 1}, 0.2063492063492063492063492063492063492063},
      {"unequal sizes", {3, 9, 1, 7, 4}, {1, 6, 0, 2, 3}, 0.3776779150315292460937904470008387090094},
      {"empty groups among others", {0, 5, 0, 4, 3, 0}, {0, 1, 0, 4, 0, 0},
       0.01136363636363636363636363636363636363636},
      // Nine vectors lie within the tolerance below the observed T (0.03466 when
      // they count), and well below on the chi-square.
      {"statistics close together", {31, 32, 29, 908}, {20, 11, 19, 450},
       0.03431347809220543387326262780892424310618},
      {"three groups of 300 near p = 0.05", {300, 300, 300}, {165, 150, 135},
       0.0497493027625068341069731260121775447706},
      {"three groups of 300, far in the tail", {300, 300, 300}, {260, 150, 40},
       5.083004937275247644304639705006374584422e-79},
      {"two groups of 500, separated", {500, 500}, {500, 0},
       7.399507995628054496599815472700309032706e-300},
      {"1200 groups of 2, five above", many, many_counts,
       0.004165794988629492576433338672089590938235},
      {"five groups of 12 to 16", {12, 13, 14, 15, 16}, {10, 8, 5, 3, 9},
       0.01086790503782085047646653496871659801423},
      {"two groups of 2500", {2500, 2500}, {1400, 1100},
       2.518192122528278682233402731021682242665e-17},
      {"two groups of 1000", {1000, 1000}, {560, 440},
       0.00000009933795979133785010253433983474336082422},
      // A tolerance on T, which is about N, spans some 1.5e-8 N^2 in
      // chi-square units and tied vectors that differ: the p-values it gave
      // stand beside these.
      {"two groups of 5000, 2553 and 2447", {5000, 5000}, {2553, 2447},  // 0.0819
       0.03572359224114887731854962823131181576338},
      {"two groups of 5000, 2595 and 2405", {5000, 5000}, {2595, 2405},  // 3.43e-4
       0.0001565647881585778208624246914271606061164},
      {"three groups of 1000", {1000, 1000, 1000}, {520, 490, 490},  // 0.318
       0.3078068553344853080600247473930588307796},
      {"three groups of 3000", {3000, 3000, 3000}, {1525, 1490, 1485},  // 0.969
       0.5309119043841243991819397831846240051325},
      {"four groups of 2500", {2500, 2500, 2500, 2500}, {1340, 1190, 1215, 1255},  // 2.45e-4
       0.0001199993144131943438614738652230365248116},
      // Unequal sizes tell vectors apart by little: already here the tolerance
      // on T tied some.
      {"seven unequal groups, 87 observations", {11, 9, 10, 14, 15, 13, 15},
       {0, 3, 0, 2, 10, 0, 8}, 0.00000898019581757977127279732911083614038438},  // 8.98122e-6
      // The chi-square of (903, 1173, 920) lies 0.13 tolerances below the
      // observed one, and counts (1.00843e-20 if it did not).
      {"a vector within the tolerance below", {1997, 1999, 2003}, {826, 1114, 1056},
       1.008996827176444815704474894171986514697e-20},
  };
  for (const auto& c : cases) {
    const tarvik_result r = exact(ones_and_zeros(c.sizes, c.counts));
    ASSERT_EQ(r.status, TARVIK_OK) << c.name << ": " << r.message;
    EXPECT_EQ(r.method, TARVIK_METHOD_EXACT);
    // The tolerance is relative because the references run from 1 down to 7.4e-300, where an
    // absolute one would accept 0. Even there 1e-10 * p is about 7.4e-310, which a double still
    // represents as a subnormal.
    EXPECT_NEAR(r.pvalue, c.p, 1e-10 * c.p) << c.name;
    // Needed beside the check above, which would let a p-value of 1 + 1e-10 through.
    EXPECT_LE(r.pvalue, 1.0) << c.name;
    // An exact p-value has no sampling error, so both ends of its interval coincide with it.
    EXPECT_EQ(r.pvalue_low, r.pvalue);
    EXPECT_EQ(r.pvalue_high, r.pvalue);
    EXPECT_TRUE(std::isfinite(r.brown_mood_t));
  }
}

// The groups are kept tiny because the oracle's work grows with the number of assignments: nine
// values already go into groups of 3, 2 and 4 in 9! / (3! 2! 4!) = 1260 ways.
TEST(NativeMedianTest, ExactPValuesMatchEveryAssignmentOfTheObservations) {
  const Grouped cases[] = {
      {{{3.1, 8, 9.5}, {1, 2.2}, {7, 4, 6, 5}}},
      {{{2, 2, 5}, {2, 1, 7}, {2, 9, 2}}},
      {{{10, 11, 12, 13, 1}, {2, 14}, {3, 4}}},
      {{{3, 3, 3}, {3, 3, 9}, {3, 3}}},
  };
  for (const Grouped& g : cases) {
    // The rule matters even without tied values. The first case has nine distinct values and
    // median 5, itself an observation: four values are above under one rule, five under the other.
    // In the last case the median is 3, so one value is above or all eight are.
    for (int ties : {TARVIK_TIES_BELOW, TARVIK_TIES_ABOVE}) {
      const double expected = tarvik::testing::assignment_p_value(g, ties == TARVIK_TIES_ABOVE);
      const tarvik_result r = exact(from(g, ties));
      ASSERT_EQ(r.status, TARVIK_OK) << r.message;
      // Tighter than against the references, as the p-values of such small cases are not extreme.
      EXPECT_NEAR(r.pvalue, expected, 1e-12 * expected) << "ties " << ties;
    }
  }
}

// Group j of n values hashed into [0, 1), shifted up by j * shift.
Sample hashed(size_t k, size_t n, double shift) {
  Sample s;
  for (size_t j = 0; j < k; ++j) {
    for (size_t i = 0; i < n; ++i) {
      // i * k + j numbers the values across the groups, and 1000003 is a prime that does not
      // divide the multiplier, so the hashes are distinct for fewer than 1000003 values. Index 1
      // gives 427799, hence 0.4278 before the shift. The product needs more than 32 bits from
      // index 2 on.
      const std::uint64_t hash = ((i * k + j) * 2654435761U) % 1000003U;
      // The shift sets how strong the evidence is: with four groups and 0.02 the last group sits
      // 0.06 above the first, within a spread of 1.
      s.data.push_back(static_cast<double>(hash) / 1000003.0 + static_cast<double>(j) * shift);
    }
    s.sizes.push_back(n);
  }
  return s;
}

// Covers empty groups, ties under both rules and groups up to 150, with separation from none to
// complete.
TEST(NativeMedianTest, AgreesWithTheLegacyEntries) {
  std::vector<Sample> cases = {
      from({{{6, 7, 8, 9, 10}, {1, 2, 3, 4, 5}}}),
      from({{{3.1, 8, 9.5}, {1, 2.2}, {7, 4, 6, 5}}}),
      from({{{2, 2, 5}, {2, 1, 7}, {2, 9, 2}}}, TARVIK_TIES_ABOVE),
      from({{{4, 9, 1}, {}, {7, 2, 8}, {}}}),
      from({{{5, 5, 5}, {5, 5}, {5}}}),  // nothing above the median: p = 1
      from({{{5, 5, 5}, {5, 5}, {5}}}, TARVIK_TIES_ABOVE),
      hashed(4, 8, 0.02),
      hashed(10, 20, 0.0145),
      hashed(10, 100, 0.0065),
      hashed(6, 150, 0.02),
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Sample& s = cases[i];
    const Legacy legacy(s);
    const tarvik_result r = exact(s);
    ASSERT_EQ(r.status, TARVIK_OK) << i << ": " << r.message;
    // The p-values come from sums that may round differently, so they get a relative tolerance.
    // The two statistics below must agree to the last bit, which also rules out a NaN in either.
    EXPECT_NEAR(r.pvalue, legacy.p, 1e-9 * legacy.p) << i;
    EXPECT_EQ(r.brown_mood_t, legacy.t) << i;
    EXPECT_EQ(r.statistic, legacy.chisq) << i;
  }
}

// The table lists the counts above the median for the groups in order, then the counts not above.
// For the distinct values the median is 6.5 and the rows are 1 0 5 and 3 3 0; with expected counts
// 2, 1.5 and 2.5 in both rows the chi-square is 2 * (0.5 + 1.5 + 2.5) = 9.
TEST(NativeMedianTest, StatisticMedianAndTableAsScipyGivesThem) {
  // scipy.stats.median_test(*groups, correction=False, ties=...)
  const Grouped distinct{{{1, 2, 3, 10}, {4, 5, 6}, {7, 8, 9, 9.5, 11}}};
  // Six of the thirteen values equal the median 2, and the ties rule moves them from one row to
  // the other: the first row goes from 2 1 3 to 4 2 6.
  const Grouped tied{{{2, 2, 5, 6}, {2, 1, 7}, {2, 9, 2, 3, 3, 2}}};
  const struct {
    Grouped groups;
    int ties;
    double statistic, median;
    std::vector<double> table;
  } cases[] = {
      {distinct, TARVIK_TIES_BELOW, 9.0, 6.5, {1, 0, 5, 3, 3, 0}},
      {tied, TARVIK_TIES_BELOW, 0.2579365079365079, 2.0, {2, 1, 3, 2, 2, 3}},
      {tied, TARVIK_TIES_ABOVE, 3.6111111111111107, 2.0, {4, 2, 6, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    // A count cannot be -1, so a cell the exact run leaves unwritten shows up in the comparison.
    std::vector<double> table(6, -1);
    for (int method : {TARVIK_METHOD_EXACT, TARVIK_METHOD_MONTE_CARLO}) {
      const tarvik_result r = run(from(c.groups, c.ties), options(method), table.data());
      ASSERT_EQ(r.status, TARVIK_OK) << r.message;
      EXPECT_NEAR(r.statistic, c.statistic, 1e-14 * c.statistic);
      EXPECT_EQ(r.median, c.median);
      EXPECT_EQ(table, c.table);
      // T belongs to the exact method and stays NaN under Monte Carlo, while the statistic, median
      // and table do not depend on the method.
      EXPECT_EQ(std::isnan(r.brown_mood_t), method == TARVIK_METHOD_MONTE_CARLO);
    }
  }
}

TEST(NativeMedianTest, AMedianOfHugeValuesStaysFinite) {
  // The two middle values sum past the double range; their mean does not.
  const Grouped g{{{1.5e308, 1.7e308, -1e308}, {1.6e308, 1e300, 1.2e308}}};
  // Two rows of two groups; the first row holds the counts above the median.
  double table[4];
  const tarvik_result r = run(from(g), options(TARVIK_METHOD_EXACT), table);
  ASSERT_EQ(r.status, TARVIK_OK) << r.message;
  // Halving before adding keeps the sum in range: 0.6e308 + 0.75e308 = 1.35e308, where 1.2e308 +
  // 1.5e308 would be infinite. Halving is exact here, so the result can be compared for equality.
  EXPECT_EQ(r.median, 1.2e308 * 0.5 + 1.5e308 * 0.5);
  EXPECT_EQ(table[0], 2);
  EXPECT_EQ(table[1], 1);
}

TEST(NativeMedianTest, NoEvidenceGivesOne) {
  // Every value equal: all at or below the median, or all at or above it.
  const Grouped g{{{5, 5, 5}, {5, 5}, {5}}};
  // Either rule leaves one row of the table empty, where the chi-square formula would divide 0 by
  // 0. The expected answer is a statistic of 0 and a p-value of exactly 1, by both methods.
  for (int ties : {TARVIK_TIES_BELOW, TARVIK_TIES_ABOVE}) {
    for (int method : {TARVIK_METHOD_EXACT, TARVIK_METHOD_MONTE_CARLO}) {
      const tarvik_result r = run(from(g, ties), options(method));
      ASSERT_EQ(r.status, TARVIK_OK) << r.message;
      EXPECT_EQ(r.pvalue, 1.0);
      EXPECT_EQ(r.statistic, 0.0);
    }
  }
  // With a single group no reassignment changes the table, so the observed outcome is the sole
  // one.
  const tarvik_result one = exact(from({{{3, 1, 4, 1, 5, 9, 2, 6}}}));
  EXPECT_EQ(one.pvalue, 1.0);
}

TEST(NativeMedianTest, RefusalsNameTheArgumentAndTheElement) {
  // The NaN is the first value of the second group, yet the message must call it data[2]: elements
  // are numbered through the whole array, not within a group.
  const double data[] = {1, 2, NAN, 4};
  const double good[] = {1, 2, 3, 4};
  // 2^31 is one more than the largest 32-bit signed integer. The array behind that case holds four
  // values, so the size has to be refused before the data is read that far.
  const size_t sizes[] = {2, 2}, empty[] = {0, 0}, huge[] = {2, size_t{1} << 31};
  const struct {
    const double* data;
    const size_t* sizes;
    size_t k;
    int ties;
    int status;
    const char* message;
  } cases[] = {
      {good, sizes, 0, 0, TARVIK_INVALID_INPUT, "The number of groups k - 0 - must be at least 1."},
      {good, nullptr, 2, 0, TARVIK_INVALID_INPUT, "The array group_sizes is NULL."},
      {nullptr, sizes, 2, 0, TARVIK_INVALID_INPUT, "The array data is NULL."},
      {data, sizes, 2, 0, TARVIK_INVALID_INPUT, "The value data[2] - nan - is not a finite number."},
      {good, empty, 2, 0, TARVIK_INVALID_INPUT,
       "The group_sizes add up to 0; the groups need at least one value."},
      {good, sizes, 2, 2, TARVIK_INVALID_INPUT,
       "The ties option - 2 - must be 0 (below the median) or 1 (above it)."},
      {good, huge, 2, 0, TARVIK_SIZE_LIMIT,
       "The group size group_sizes[1] - 2147483648 - exceeds 2147483647."},
  };
  for (const auto& c : cases) {
    tarvik_result r;
    tarvik_result_init(&r);
    double table[4] = {-1, -1, -1, -1};
    // The options pointer is null throughout, so these refusals have to come out without caller
    // settings.
    EXPECT_EQ(tarvik_median_test(c.data, c.sizes, c.k, c.ties, table, nullptr, &r), c.status)
        << c.message;
    EXPECT_STREQ(r.message, c.message);
    EXPECT_TRUE(std::isnan(r.pvalue));
    EXPECT_EQ(table[0], -1) << "nothing is written on a refusal";
  }
  // An infinity is refused like a NaN, here as the very last element, so the scan has to reach the
  // end of the data.
  const double inf[] = {1, INFINITY};
  const size_t two[] = {2};
  tarvik_result r;
  tarvik_result_init(&r);
  EXPECT_EQ(tarvik_median_test(inf, two, 1, 0, nullptr, nullptr, &r), TARVIK_INVALID_INPUT);
  EXPECT_STREQ(r.message, "The value data[1] - inf - is not a finite number.");
}

TEST(NativeMedianTest, MonteCarloIsReproducibleAndItsIntervalHoldsTheExactValue) {
  // One of the reference cases above, so the exact p-value is known to far more digits than the
  // draws can resolve.
  const Sample s = ones_and_zeros({12, 13, 14, 15, 16}, {10, 8, 5, 3, 9});
  const double p = 0.01086790503782085047646653496871659801423;
  tarvik_options o = options(TARVIK_METHOD_MONTE_CARLO);
  o.draws = 200000;
  o.seed = 17;
  const tarvik_result first = run(s, o), again = run(s, o);
  ASSERT_EQ(first.status, TARVIK_OK) << first.message;
  EXPECT_EQ(first.method, TARVIK_METHOD_MONTE_CARLO);
  EXPECT_EQ(first.draws, 200000u);
  // Equal seeds must repeat the number of exceedances itself, not just a p-value close to the
  // first.
  EXPECT_EQ(first.exceedances, again.exceedances);
  EXPECT_EQ(first.pvalue, again.pvalue);
  EXPECT_EQ(first.pvalue, first.estimate);
  EXPECT_LT(first.pvalue_low, p);
  EXPECT_GT(first.pvalue_high, p);
  // Four standard errors of a proportion over 200000 draws: sqrt(0.01087 * 0.98913 / 200000) is
  // about 0.00023, so the estimate may be off by some 0.00093. The seed is fixed, so the outcome
  // does not vary between runs.
  EXPECT_NEAR(first.pvalue, p, 4 * std::sqrt(p * (1 - p) / 200000));
  o.seed = 18;
  // Shows that the seed reaches the generator. The new seed stays in o for the runs below.
  EXPECT_NE(run(s, o).exceedances, first.exceedances);

  // Groups large enough to draw their counts by inversion.
  const double large = 0.0497493027625068341069731260121775447706;
  const tarvik_result inverted = run(ones_and_zeros({300, 300, 300}, {165, 150, 135}), o);
  EXPECT_NEAR(inverted.pvalue, large, 4 * std::sqrt(large * (1 - large) / 200000));

  // Draws from brute-force cases, and one where every vector reaches the
  // observed statistic.
  const Grouped small[] = {{{{3.1, 8, 9.5}, {1, 2.2}, {7, 4, 6, 5}}},
                           {{{6, 7, 8, 1, 2}, {9, 10, 3, 4, 5}}}};
  for (const Grouped& g : small) {
    const double expected = tarvik::testing::assignment_p_value(g, false);
    const tarvik_result r = run(from(g), o);
    // When every vector reaches the observed statistic, as with the 3-2 split of five high values
    // over two groups of five, p is 1 and the standard error 0. The added 1e-12 then leaves room
    // for rounding.
    EXPECT_NEAR(r.pvalue, expected, 4 * std::sqrt(expected * (1 - expected) / 200000) + 1e-12);
  }
}

TEST(NativeMedianTest, HypergeometricDrawsFollowTheirDistribution) {
  // Pearson's statistic of 200000 draws against the probabilities (from
  // lgammal) over the counts expected at least 5 times, the rest pooled.
  const struct {
    std::int64_t n, successes, slots;
  } cases[] = {{60, 500, 1000}, {3000, 100, 10000}, {900, 950, 1000}, {48, 47, 95}};
  // Seeded once, before the cases, so a case's draws depend on how much the cases before it
  // consumed; reordering them changes the numbers.
  tarvik::kernel::Generators g;
  g.choice = 0;
  g.mt.initialise(11);
  // No time limit, so a draw cannot be cut short and return an unfinished count.
  tarvik::frame::Budget budget(INFINITY, std::uint64_t{1} << 30);
  constexpr int kDraws = 200000;
  for (const auto& c : cases) {
    // The support: if more slots are drawn than there are failures, the surplus must be successes.
    // For 900 of 1000 slots with 950 successes, at least 900 - 50 = 850 and at most 900 are
    // successes.
    const std::int64_t low = std::max<std::int64_t>(0, c.n - (c.slots - c.successes));
    const std::int64_t high = std::min(c.n, c.successes);
    std::vector<double> seen(static_cast<std::size_t>(high - low + 1), 0);
    for (int i = 0; i < kDraws; ++i) {
      const std::int64_t x = tarvik::median_test::hypergeometric_draw(g.mt, c.n, c.successes,
                                                                     c.slots, budget);
      // Asserted, not just expected, because x - low indexes seen on the next line and a value
      // outside the support would write past the vector.
      ASSERT_GE(x, low);
      ASSERT_LE(x, high);
      ++seen[static_cast<std::size_t>(x - low)];
    }
    // Log of the binomial coefficient, with lgamma(n + 1) = ln n!. The factorials themselves
    // overflow: 1000! is already far beyond a double, and 10000! beyond an 80-bit long double.
    auto log_choose = [](long double n, long double a) {
      return std::lgammal(n + 1) - std::lgammal(a + 1) - std::lgammal(n - a + 1);
    };
    double statistic = 0, pooled_seen = 0, pooled_expected = 0;
    int bins = 0;
    for (std::int64_t x = low; x <= high; ++x) {
      // Draws times C(successes, x) * C(slots - successes, n - x) / C(slots, n), combined as logs
      // so that just the final, moderate ratio is exponentiated.
      const double expected =
          kDraws * static_cast<double>(std::exp(log_choose(c.successes, x) +
                                                log_choose(c.slots - c.successes, c.n - x) -
                                                log_choose(c.slots, c.n)));
      const double observed = seen[static_cast<std::size_t>(x - low)];
      // Pearson's statistic follows the chi-square distribution poorly in thin cells, where one
      // stray draw can add a huge term, so the tails share a single cell.
      if (expected < 5) {
        pooled_seen += observed;
        pooled_expected += expected;
        continue;
      }
      statistic += (observed - expected) * (observed - expected) / expected;
      ++bins;
    }
    // Without this check a support with no thin cells would divide 0 by 0.
    if (pooled_expected > 0) {
      statistic += (pooled_seen - pooled_expected) * (pooled_seen - pooled_expected) / pooled_expected;
      ++bins;
    }
    // Far in the upper tail of the chi-square with bins - 1 degrees of freedom.
    const double df = bins - 1;
    // A chi-square has mean df and variance 2 df, so this allows six standard deviations: for df =
    // 20 the bound is 20 + 6 * 6.32, about 58.
    EXPECT_LT(statistic, df + 6 * std::sqrt(2 * df)) << c.n << " of " << c.slots;
  }
}

// A problem whose walk takes ten seconds and more: ten groups of 150 far in
// the tail.
Sample hard() {
  // 675 ones among 1500 values, so the median is 0 and the default ties rule applies.
  return ones_and_zeros(std::vector<size_t>(10, 150), {150, 150, 150, 120, 60, 30, 15, 0, 0, 0});
}

TEST(NativeMedianTest, AutoFallsBackToMonteCarloAndSaysWhy) {
  tarvik_options o = options(TARVIK_METHOD_AUTO);
  o.time_limit = 2;
  o.exact_share = 0.05;  // 0.1 s for the walk, the rest for the draws
  // Few draws, so that they finish in the 1.9 s the walk leaves over.
  o.draws = 2000;
  tarvik_result r = run(hard(), o);
  ASSERT_EQ(r.status, TARVIK_OK) << r.message;
  EXPECT_EQ(r.method, TARVIK_METHOD_MONTE_CARLO);
  // rfind with position 0 can match at the very start alone, which makes this a test for a prefix;
  // the rest of the note is left open.
  EXPECT_EQ(std::string(r.note).rfind("the exact search passed its share of the time limit", 0), 0u)
      << r.note;
  EXPECT_TRUE(std::isnan(r.brown_mood_t)) << "the exact search's fields are dropped";
  EXPECT_EQ(r.draws, 2000u);

  // Room for the data but not for the walk's tables.
  o = options(TARVIK_METHOD_AUTO);
  // The 2000 values take 16000 bytes as doubles, which leaves about 4000 for the walk.
  o.memory_limit = 20000;
  const Sample two = ones_and_zeros({1000, 1000}, {560, 440});
  r = run(two, o);
  ASSERT_EQ(r.status, TARVIK_OK) << r.message;
  EXPECT_EQ(r.method, TARVIK_METHOD_MONTE_CARLO);
  EXPECT_EQ(std::string(r.note).rfind("the exact search needed", 0), 0u) << r.note;
  // The same limit without a fallback: asked for by name, the exact method reports the shortage
  // instead of switching to Monte Carlo.
  o.method = TARVIK_METHOD_EXACT;
  EXPECT_EQ(run(two, o).status, TARVIK_SIZE_LIMIT);
  // Now even the 16000 bytes for the copy do not fit. The message rounds the need up to 1 MiB and
  // the limit down to 0.
  o.memory_limit = 1000;
  r = run(two, o);
  EXPECT_EQ(r.status, TARVIK_SIZE_LIMIT);
  EXPECT_STREQ(r.message,
               "The median needs 1 MiB for a copy of the data, more than the memory limit of 0 "
               "MiB.");
}

// Returning 0 lets the search go on. The counter is the caller's int, handed through
// progress_data, and must outlive the run.
int count_calls(void* data, double) {
  ++*static_cast<int*>(data);
  return 0;
}

// A nonzero return asks the search to stop, which is reported as TARVIK_CANCELLED.
int cancel_at_once(void*, double) { return 1; }

TEST(NativeMedianTest, TheTimeLimitAndCancellationStopTheExactSearch) {
  tarvik_options o = options(TARVIK_METHOD_EXACT);
  o.time_limit = 0.05;
  tarvik_result r = run(hard(), o);
  EXPECT_EQ(r.status, TARVIK_TIME_LIMIT);
  // Well above the 0.05 s limit to allow for a loaded machine, yet far below the ten seconds the
  // whole walk would take.
  EXPECT_LT(r.elapsed, 1.0);

  // Fresh options drop the 0.05 s limit, so the callback has to be what ends this run.
  o = options(TARVIK_METHOD_EXACT);
  o.progress = cancel_at_once;
  r = run(hard(), o);
  EXPECT_EQ(r.status, TARVIK_CANCELLED);
  EXPECT_LT(r.elapsed, 1.0);

  int calls = 0;
  o = options(TARVIK_METHOD_EXACT);
  o.time_limit = 0.3;
  o.progress = count_calls;
  o.progress_data = &calls;
  EXPECT_EQ(run(hard(), o).status, TARVIK_TIME_LIMIT);
  // More than one call shows that progress is reported repeatedly while the search runs, not just
  // once.
  EXPECT_GE(calls, 2);
}

TEST(NativeMedianTest, TheTimeLimitHoldsWithinOneLongDraw) {
  // Two groups of 2^30 slots dealt one by one: one draw of two billion steps.
  const std::vector<std::int32_t> sizes = {1 << 30, 1 << 30};
  tarvik::median_test::LabelDeal deal(sizes, std::int64_t{1} << 30, 1.0,
                                      std::numeric_limits<std::int64_t>::max());
  tarvik::frame::Budget budget(0.02, std::uint64_t{1} << 30);
  tarvik::kernel::Generators g;
  g.choice = 0;
  g.mt.initialise(5);
  // There is just one draw, so a check of the clock between draws would come too late; it has to
  // happen inside the deal. An interrupted deal returns false and the budget keeps the reason.
  EXPECT_FALSE(deal(g, budget));
  EXPECT_EQ(budget.end(), tarvik::frame::End::time_limit);
  EXPECT_LT(budget.elapsed(), 1.0);
}

TEST(NativeMedianTest, ThreadsGetWhatSerialCallsGet) {
  std::vector<Sample> inputs;
  // Sixteen different problems, of 3 to 6 groups and 10 to 25 values a group, so that state
  // leaking from one thread to another would change a result.
  for (int i = 0; i < 16; ++i) inputs.push_back(hashed(3 + i % 4, 10 + i, 0.01 * i));
  // Called from several threads at once: it just reads inputs and keeps its options and result
  // local. The seed depends on i alone, so the serial and the threaded call for an input make the
  // same draws.
  auto call = [&](size_t i, int method) {
    tarvik_options o = options(method);
    o.draws = 3000;
    o.seed = i;
    return run(inputs[i], o);
  };
  // parallel gets its full size before the threads start. Each thread then writes its own two
  // elements, so no lock is needed and nothing is reallocated under a running thread.
  std::vector<tarvik_result> serial, parallel(inputs.size() * 2);
  for (size_t i = 0; i < inputs.size(); ++i) {
    serial.push_back(call(i, TARVIK_METHOD_EXACT));
    serial.push_back(call(i, TARVIK_METHOD_MONTE_CARLO));
  }
  std::vector<std::thread> threads;
  for (size_t i = 0; i < inputs.size(); ++i) {
    // i is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      parallel[2 * i] = call(i, TARVIK_METHOD_EXACT);
      parallel[2 * i + 1] = call(i, TARVIK_METHOD_MONTE_CARLO);
    });
  }
  // The results may be read only after the joins, and destroying a thread that was not joined
  // would terminate the program.
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < serial.size(); ++i) {
    EXPECT_EQ(parallel[i].status, TARVIK_OK);
    // Compared for equality, as the same input and seed must give the same bits. The order
    // matches: exact at 2 * i, Monte Carlo at 2 * i + 1 in both vectors.
    EXPECT_EQ(parallel[i].pvalue, serial[i].pvalue) << i;
    EXPECT_EQ(parallel[i].exceedances, serial[i].exceedances) << i;
  }
}

}  // namespace
