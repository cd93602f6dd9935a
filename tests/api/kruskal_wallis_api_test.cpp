// tarvik_kruskal: against an independent enumeration, against kw_exact, on
// counts past the range of a double, and its input policy, methods and
// controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kernel/generators.hpp"
#include "kernel/ranking.hpp"
#include "rank_tests/kruskal_wallis.hpp"
#include "rank_tests/kw_friedman_oracles.hpp"
#include "tarvik.h"
#include "tarvik/api.h"

namespace {

using Sizes = std::vector<std::size_t>;

// Starts from the library's defaults and changes the method alone. A test that needs its own
// draws, seed or limits sets them on the returned copy, so no setting carries over to another
// test.
tarvik_options options_for(int method) {
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = method;
  return o;
}

// The entry gets the number of groups but no length for data, so the sizes alone say how many
// values may be read: they must add up to data.size(). The returned code is checked against
// r.status here, which lets the tests look at r alone.
tarvik_result kruskal(const std::vector<double>& data, const Sizes& sizes,
                      const tarvik_options& o) {
  tarvik_result r;
  tarvik_result_init(&r);
  const int status = tarvik_kruskal(data.data(), sizes.data(), sizes.size(), &o, &r);
  EXPECT_EQ(status, r.status);
  return r;
}

tarvik_result exact(const std::vector<double>& data, const Sizes& sizes) {
  return kruskal(data, sizes, options_for(TARVIK_METHOD_EXACT));
}

// The independent enumeration of kw_friedman_oracles.hpp.
tarvik::testing::kw_oracle::Exact enumerate(const std::vector<double>& values, const Sizes& sizes) {
  // The oracle takes int sizes, so the std::size_t ones are narrowed on the way. That is harmless
  // for the hand-written cases, which hold at most 12 values.
  return tarvik::testing::kw_oracle::enumerate(values, std::vector<int>(sizes.begin(), sizes.end()));
}

// The values lie group after group in the order of sizes, and the sizes must add up to
// values.size(); nothing here checks that they do.
struct Case {
  const char* name;
  std::vector<double> values;
  Sizes sizes;
};

// Used by both the enumeration test and the kw_exact test. Keep a new case small, because the
// number of assignments is a multinomial coefficient: four groups of three already give 12! /
// (3!)^4 = 369600 of them.
const Case kCases[] = {
    {"four distinct", {1, 2, 3, 4}, {2, 2}},
    {"two tie pairs", {1, 1, 2, 2}, {2, 2}},
    {"three groups", {3.1, 1.2, 5.5, 2.0, 4.4, 0.3, 6.6}, {3, 2, 2}},
    {"three groups tied", {1, 2, 2, 3, 3, 3, 4, 1}, {3, 3, 2}},
    {"unequal with ties", {7, 7, 1, 3, 9, 3, 3, 0, 7}, {4, 1, 4}},
    {"singletons", {5, 1, 4, 2, 3}, {1, 1, 1, 1, 1}},
    {"four groups", {2.5, -1, 8, 8, 0, 3, 4.5}, {2, 2, 1, 2}},
    {"empty groups", {4, 1, 3, 5, 2, 0}, {0, 2, 0, 4, 0}},
    {"three of four", {12, 3, 7, 1, 9, 4, 11, 0, 8, 2, 6, 10}, {4, 4, 4}},
    {"four of three, ties", {5, 1, 5, 2, 2, 0, 4, 1, 3, 3, 4, 0}, {3, 3, 3, 3}},
    {"most extreme", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {3, 3, 3}},
    {"two levels", {0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0}, {4, 4, 3}},
    {"negative and tiny", {-1e-300, 1e300, -5, 0, 1e-300, 7}, {2, 2, 2}},
};

TEST(NativeKruskal, AgreesWithEnumeratingEveryAssignment) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto e = enumerate(c.values, c.sizes);
    const tarvik_result r = exact(c.values, c.sizes);
    ASSERT_EQ(r.status, TARVIK_OK) << r.message;
    EXPECT_EQ(r.method, TARVIK_METHOD_EXACT);
    // The tolerance scales with p, so a small p is held to as many digits as a large one. For
    // "most extreme" 6 of the 9! / (3!)^3 = 1680 assignments separate the groups fully, so p =
    // 1/280. The statistic's tolerance has 1 + H instead, which leaves room for rounding when H is
    // 0.
    EXPECT_NEAR(r.pvalue, e.p, 1e-12 * e.p);
    EXPECT_NEAR(r.statistic, e.h, 1e-12 * (1 + e.h));
    // An exact answer has no sampling error, so both ends of its interval are p itself and no
    // draws are reported.
    EXPECT_EQ(r.pvalue_low, r.pvalue);
    EXPECT_EQ(r.pvalue_high, r.pvalue);
    EXPECT_EQ(r.draws, 0u);
  }
}

// The same data through kw_exact: the same engine, so the same answers.
TEST(NativeKruskal, AgreesWithTheLegacyEntry) {
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  // The fixed seed makes the twenty added cases the same on each run: 2 to 4 groups of 1 to 6
  // values, so at most 24 values in all.
  std::mt19937 rng(31);
  for (int c = 0; c < 20; ++c) {
    Case x{"random", {}, {}};
    const std::size_t groups = 2 + rng() % 3;
    for (std::size_t g = 0; g < groups; ++g) x.sizes.push_back(1 + rng() % 6);
    std::size_t n = 0;
    for (std::size_t s : x.sizes) n += s;
    // Odd cases take their values from 0..3 and so are full of ties; even ones take them from
    // 0..99, where ties are rare.
    for (std::size_t i = 0; i < n; ++i)
      x.values.push_back(static_cast<double>(rng() % (c % 2 ? 4 : 100)));
    cases.push_back(x);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // kw_exact reads the group sizes and their number as doubles, so both are converted before the
    // call.
    const std::vector<double> sizes(c.sizes.begin(), c.sizes.end());
    const double k = static_cast<double>(sizes.size());
    std::array<double, 2> results{}, budget{60, 0};
    double status = 0;
    char message[1024] = "";
    kw_exact(c.values.data(), sizes.data(), &k, nullptr, results.data(), budget.data(), &status,
             message);
    ASSERT_EQ(status, 0) << message;
    const tarvik_result r = exact(c.values, c.sizes);
    ASSERT_EQ(r.status, TARVIK_OK) << r.message;
    // results[0] is compared as the p-value and results[1] as H. Both tolerances are purely
    // relative: where H is 0 the allowed difference is 0 too, and the two entries must agree
    // exactly.
    EXPECT_NEAR(r.pvalue, results[0], 1e-9 * results[0]);
    EXPECT_NEAR(r.statistic, results[1], 1e-9 * std::fabs(results[1]));
  }
}

// Two groups of two-level values: H grows with |X - E X|, X the lower values
// in the first group, hypergeometric. Exact p-values from integer counts
// (kw_friedman_references.py); 1200 values have C(1200, 500) ~ 2^1185
// assignments, past the range of a double and past kw_exact's 1000 values.
TEST(NativeKruskal, CountsPastTheRangeOfADouble) {
  // Here lower counts the lower values of both groups and x those in the first. The mean of X is
  // first * lower / (first + second), for the first row 400 * 500 / 1000 = 200, so x = 185 lies 15
  // below it and p covers every X at least 15 away on either side. In the last row X = 0 is 250
  // from its mean, and so is X = 500.
  const struct {
    std::size_t first, second, lower, x;
    double p;
  } cases[] = {
      {400, 600, 500, 185, 0.06115167480048756},
      {400, 600, 500, 120, 3.2840862828939105e-25},
      {500, 700, 600, 230, 0.022350887329391927},
      {500, 700, 600, 0, 1.0343486478323008e-236},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    std::vector<double> values;
    // Builds the two groups from the counts. The first row gives 185 zeros and 215 ones, then 500
    // - 185 = 315 zeros and 285 ones. Which two levels are used does not matter, as H depends on
    // the ranks alone.
    for (std::size_t i = 0; i < c.first; ++i) values.push_back(i < c.x ? 0 : 1);
    for (std::size_t i = 0; i < c.second; ++i) values.push_back(i < c.lower - c.x ? 0 : 1);
    const tarvik_result r = exact(values, {c.first, c.second});
    ASSERT_EQ(r.status, TARVIK_OK) << r.message;
    EXPECT_NEAR(r.pvalue, c.p, 1e-10 * c.p);
  }
}

// In these cases each assignment gives the same H, so p must be 1. The usual formula breaks down
// for some of them: with five equal values the tie correction 1 - (5^3 - 5) / (5^3 - 5) is 0, and
// a plain division would give NaN where the test wants H = 0.
TEST(NativeKruskal, DataWithoutEvidence) {
  const struct {
    const char* name;
    std::vector<double> values;
    Sizes sizes;
  } cases[] = {
      {"every value tied", {2, 2, 2, 2, 2}, {2, 3}},
      {"one group", {5, 3, 1, 4}, {4}},
      {"one group among empty ones", {5, 3, 1, 4, 9, 0.5}, {0, 6, 0}},
      {"one value", {1}, {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int method : {TARVIK_METHOD_EXACT, TARVIK_METHOD_MONTE_CARLO}) {
      const tarvik_result r = kruskal(c.values, c.sizes, options_for(method));
      ASSERT_EQ(r.status, TARVIK_OK) << r.message;
      EXPECT_EQ(r.statistic, 0.0);
      EXPECT_EQ(r.pvalue, 1.0);
    }
  }
}

// --- Input ---------------------------------------------------------------

TEST(NativeKruskal, RefusesWhatItCannotServe) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Adding 2 to this in std::size_t wraps round to 1, which is just the number of values that case
  // supplies. A sum taken without an overflow check would therefore pass as a valid size.
  const std::size_t huge = std::numeric_limits<std::size_t>::max();
  // The null flags exist because data() of an empty vector may or may not be NULL, so a NULL array
  // has to be passed on purpose. The three cases with oversized counts supply a single value, so
  // the refusal must come from the sizes before data is read. In the last one each size fits in 31
  // bits and it is the sum that does not.
  const struct {
    const char* name;
    std::vector<double> values;
    Sizes sizes;
    bool null_data, null_sizes;
    int status;
    const char* message;
  } cases[] = {
      {"no groups",
       {1},
       {},
       false,
       false,
       TARVIK_INVALID_INPUT,
       "The number of groups k is 0; it must be at least 1."},
      {"no sizes", {1}, {1}, false, true, TARVIK_INVALID_INPUT, "The array group_sizes is NULL."},
      {"no data", {}, {1, 2}, true, false, TARVIK_INVALID_INPUT, "The array data is NULL."},
      {"empty groups",
       {},
       {0, 0},
       false,
       false,
       TARVIK_INVALID_INPUT,
       "The group_sizes add up to 0; the groups need at least one value."},
      {"NaN",
       {1, 2, nan, 4},
       {2, 2},
       false,
       false,
       TARVIK_INVALID_INPUT,
       "The value data[2] - nan - is not a finite number."},
      {"infinity",
       {-inf, 2, 3},
       {1, 2},
       false,
       false,
       TARVIK_INVALID_INPUT,
       "The value data[0] - -inf - is not a finite number."},
      {"sizes past 32 bits",
       {1},
       {1, std::size_t{1} << 31},
       false,
       false,
       TARVIK_SIZE_LIMIT,
       "The group size group_sizes[1] - 2147483648 - exceeds 2147483647."},
      {"sizes whose sum overflows",
       {1},
       {huge, 2},
       false,
       false,
       TARVIK_INVALID_INPUT,
       "The number of group_sizes - 18446744073709551615 + 2 - exceeds the addressable memory."},
      {"a pool past 32 bits",
       {1},
       {2147483647, 2147483647},
       false,
       false,
       TARVIK_SIZE_LIMIT,
       "The number of values - 4294967294 - exceeds 2147483647."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This calls the entry directly, since kruskal() cannot pass NULL arrays. The options are NULL
    // as well, and the call must still get as far as naming the bad input.
    tarvik_result r;
    tarvik_result_init(&r);
    const int status =
        tarvik_kruskal(c.null_data ? nullptr : c.values.data(),
                       c.null_sizes ? nullptr : c.sizes.data(), c.sizes.size(), nullptr, &r);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(r.status, c.status);
    EXPECT_STREQ(r.message, c.message);
    // A refused call leaves NaN in the numbers, so a caller who overlooks the status does not
    // mistake them for a result.
    EXPECT_TRUE(std::isnan(r.statistic));
    EXPECT_TRUE(std::isnan(r.pvalue));
  }
}

TEST(NativeKruskal, NoGroupOrElementLimitButTheMemoryCeiling) {
  // 1500 values in 1500 groups, past kw_exact's 1000 of each: every
  // assignment gives H = N - 1.
  std::vector<double> values(1500);
  // 7 and 1500 share no factor, so the remainders run through 0..1499 once each and there are no
  // ties.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>((i * 7) % 1500);
  const tarvik_result r = exact(values, Sizes(1500, 1));
  ASSERT_EQ(r.status, TARVIK_OK) << r.message;
  EXPECT_EQ(r.pvalue, 1.0);
  EXPECT_NEAR(r.statistic, 1499, 1e-9);
  // The ranks of 100000 values need more than a mebibyte.
  tarvik_options o = options_for(TARVIK_METHOD_MONTE_CARLO);
  o.memory_limit = 1 << 20;
  // All the values are equal, which would make p = 1 whatever is drawn. The ceiling must hold for
  // such data too.
  const tarvik_result refused = kruskal(std::vector<double>(100000, 1.0), {50000, 50000}, o);
  EXPECT_EQ(refused.status, TARVIK_SIZE_LIMIT);
  EXPECT_STREQ(refused.message,
               "The working memory for 100000 values in 2 groups - 5 MiB - exceeds the memory "
               "limit of 1 MiB.");
}

// --- Methods and controls -------------------------------------------------

// Three groups of 30 distinct values: the rank sums hold millions of states.
std::vector<double> wide_data() {
  std::vector<double> data(90);
  // 37 and 90 share no factor, so this visits each of 0..89 once, in the order 0, 37, 74, 21 and
  // so on. There are no ties, and each group of 30 gets values from the whole range.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<double>((i * 37) % 90);
  return data;
}
const Sizes kWideSizes = {30, 30, 30};

TEST(NativeKruskal, AutoFallsBackPastTheMemoryCeiling) {
  tarvik_options o = options_for(TARVIK_METHOD_AUTO);
  o.memory_limit = 2 << 20;
  o.draws = 2000;
  const tarvik_result r = kruskal(wide_data(), kWideSizes, o);
  ASSERT_EQ(r.status, TARVIK_OK) << r.message;
  EXPECT_EQ(r.method, TARVIK_METHOD_MONTE_CARLO);
  // rfind with position 0 can match at the start alone, so this is a prefix test. The size quoted
  // after the prefix is left open, because it depends on how the search estimates its memory.
  EXPECT_EQ(std::string(r.note).rfind("the exact search needed ", 0), 0u) << r.note;
  EXPECT_NE(std::string(r.note).find("more than the memory limit of 2 MiB"), std::string::npos);
  EXPECT_EQ(r.draws, 2000u);
  // With the same limits but no method to fall back to, the reason that was a note under auto
  // becomes an error.
  o.method = TARVIK_METHOD_EXACT;
  const tarvik_result refused = kruskal(wide_data(), kWideSizes, o);
  EXPECT_EQ(refused.status, TARVIK_SIZE_LIMIT);
  EXPECT_EQ(std::string(refused.message).rfind("The exact search needs ", 0), 0u);
}

TEST(NativeKruskal, AutoFallsBackWhereTheSumsPassTheSearchsKeys) {
  // Two groups of 3000: a group's doubled rank sum and fill take 37 bits.
  std::vector<double> data(6000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<double>((i * 37) % 6000);
  tarvik_options o = options_for(TARVIK_METHOD_EXACT);
  // The highest ranks, 3001..6000, add up to 3000 * 9001 / 2 = 13501500, doubled 27003000, so that
  // mid-ranks stay whole. That takes 25 bits (2^24 < 27003000 < 2^25) and a fill of up to 3000
  // takes 12 more, which makes the 37 in the message.
  const tarvik_result refused = kruskal(data, {3000, 3000}, o);
  EXPECT_EQ(refused.status, TARVIK_SIZE_LIMIT);
  EXPECT_STREQ(refused.message,
               "The rank sums of a group of 3000 values (up to 27003000, doubled) and its fill take "
               "37 bits, more than the 32 of the exact search's keys.");
  o.method = TARVIK_METHOD_AUTO;
  o.draws = 1024;
  const tarvik_result r = kruskal(data, {3000, 3000}, o);
  ASSERT_EQ(r.status, TARVIK_OK) << r.message;
  EXPECT_EQ(r.method, TARVIK_METHOD_MONTE_CARLO);
  EXPECT_EQ(std::string(r.note).rfind("the exact search could not answer: The rank sums ", 0), 0u)
      << r.note;
}

TEST(NativeKruskal, AutoFallsBackPastItsShareOfTheTime) {
  // Five groups of 30: far beyond a few milliseconds.
  std::vector<double> data(150);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<double>((i * 37) % 150);
  tarvik_options o = options_for(TARVIK_METHOD_AUTO);
  // Auto lets the exact search have a part of this limit rather than all of it, which leaves time
  // for the draws. With the exact method below, the same limit ends the call with an error.
  o.time_limit = 0.2;
  o.draws = 1024;
  const tarvik_result r = kruskal(data, Sizes(5, 30), o);
  ASSERT_EQ(r.status, TARVIK_OK) << r.message;
  EXPECT_EQ(r.method, TARVIK_METHOD_MONTE_CARLO);
  EXPECT_EQ(std::string(r.note).rfind("the exact search passed its share of the time limit", 0), 0u)
      << r.note;
  o.method = TARVIK_METHOD_EXACT;
  const tarvik_result timed_out = kruskal(data, Sizes(5, 30), o);
  EXPECT_EQ(timed_out.status, TARVIK_TIME_LIMIT);
}

TEST(NativeKruskal, MonteCarloByTheSeedWithItsInterval) {
  tarvik_options o = options_for(TARVIK_METHOD_MONTE_CARLO);
  o.draws = 20000;
  o.seed = 12345;
  const std::vector<double> data = {1, 2, 3, 4};
  const tarvik_result first = kruskal(data, {2, 2}, o);
  const tarvik_result again = kruskal(data, {2, 2}, o);
  ASSERT_EQ(first.status, TARVIK_OK) << first.message;
  EXPECT_EQ(first.method, TARVIK_METHOD_MONTE_CARLO);
  EXPECT_EQ(first.draws, 20000u);
  EXPECT_EQ(first.exceedances, again.exceedances);
  // The p-value is the plain share of draws that reach the observed H, with nothing added to
  // either count. The division is the same on both sides, so exact equality is the right check.
  EXPECT_EQ(first.pvalue, static_cast<double>(first.exceedances) / 20000);
  // The rank sums are 3 and 7, so H = 12 / (4 * 5) * (9 / 2 + 49 / 2) - 3 * 5 = 17.4 - 15 = 2.4.
  // Two of the six assignments reach it, the pairs {1, 2} and {3, 4} in the first group.
  EXPECT_DOUBLE_EQ(first.statistic, 2.4);
  // The exact p-value 1/3 lies in the 99% interval.
  EXPECT_LT(first.pvalue_low, 1.0 / 3);
  EXPECT_GT(first.pvalue_high, 1.0 / 3);
  o.seed = 12346;
  // The count has a standard deviation of about 67 (the root of 20000 * 1/3 * 2/3), so two seeds
  // could agree by chance. Both are fixed, so the outcome does not vary between runs, but a change
  // of seed or generator may need another pair.
  EXPECT_NE(kruskal(data, {2, 2}, o).exceedances, first.exceedances);
}

// The draw is the one kw_mc makes: from the same generator it gives the
// same permutations, and with a stopped budget it gives up after a chunk.
TEST(NativeKruskal, TheDrawIsTheLegacyDrawAndStopsWithItsBudget) {
  std::vector<double> values(200000);
  // The remainders repeat after 1000 steps, so each of 0..999 occurs 200 times and the draw works
  // on heavily tied ranks.
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<double>((i * 7919) % 1000);
  std::vector<double> ranks(values.size());
  tarvik::kernel::mid_ranks(values, ranks);
  const std::vector<std::int32_t> ties = tarvik::kernel::tie_counts(values);
  const std::vector<std::int32_t> sizes = {100000, 100000};
  const tarvik::rank_tests::KwProblem problem{ranks, sizes, ties, 0.5};
  tarvik::kernel::Generators legacy, native;
  legacy.choice = native.choice = 2;
  tarvik::kernel::seed_generators(legacy, 3);
  tarvik::kernel::seed_generators(native, 3);
  tarvik::rank_tests::KwDraw legacy_draw(problem), native_draw(problem);
  tarvik::frame::Budget open(INFINITY, 1 << 20);
  for (int d = 0; d < 3; ++d) EXPECT_EQ(legacy_draw(legacy), native_draw(native, &open));
  // Equal results could come from different permutations. The next deviate also agrees only if
  // both draws took the same number from their streams, so this catches a draw that uses one more
  // or one less.
  EXPECT_EQ(tarvik::kernel::uniform_draw(legacy), tarvik::kernel::uniform_draw(native));

  // A budget out of time stops the draw at its first reading, after the
  // first 65536 of its 200000 deviates.
  tarvik::frame::Budget spent(-1, 1 << 20);
  tarvik::kernel::Generators cut, counted;
  cut.choice = counted.choice = 2;
  tarvik::kernel::seed_generators(cut, 4);
  tarvik::kernel::seed_generators(counted, 4);
  EXPECT_FALSE(native_draw(cut, &spent));
  EXPECT_TRUE(spent.stopped());
  // Replays the deviates on a second generator with the same seed. If the next values match, the
  // stopped draw took 65536 and no more; a different interval between its readings of the budget
  // changes this number.
  for (int i = 0; i < 65536; ++i) tarvik::kernel::uniform_draw(counted);
  EXPECT_EQ(tarvik::kernel::uniform_draw(cut), tarvik::kernel::uniform_draw(counted));
}

TEST(NativeKruskal, TheTimeLimitStopsTheDraws) {
  tarvik_options o = options_for(TARVIK_METHOD_MONTE_CARLO);
  // About 1.1e12 draws cannot finish in 0.05 seconds, so the run has to end by the clock. Unlike a
  // stopped exact search this is a success: the draws made so far still give a p-value and an
  // interval.
  o.draws = std::uint64_t{1} << 40;
  o.time_limit = 0.05;
  const tarvik_result r = kruskal(wide_data(), kWideSizes, o);
  ASSERT_EQ(r.status, TARVIK_OK) << r.message;
  EXPECT_EQ(r.time_limited, 1);
  EXPECT_GT(r.draws, 0u);
  // The count ends on a whole number of blocks, so no partly drawn block goes into the p-value.
  EXPECT_EQ(r.draws % TARVIK_BLOCK_DRAWS, 0u);
  EXPECT_LE(r.pvalue_low, r.pvalue);
  EXPECT_GE(r.pvalue_high, r.pvalue);
}

// Counts its calls through the user pointer and returns nonzero, which asks the search to stop.
int cancel(void* calls, double) {
  ++*static_cast<int*>(calls);
  return 1;
}

TEST(NativeKruskal, TheProgressCallbackCancelsTheSearch) {
  std::vector<double> data(150);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<double>((i * 37) % 150);
  int calls = 0;
  tarvik_options o = options_for(TARVIK_METHOD_EXACT);
  o.progress = cancel;
  o.progress_data = &calls;
  const tarvik_result r = kruskal(data, Sizes(5, 30), o);
  EXPECT_EQ(r.status, TARVIK_CANCELLED);
  // One call shows both that the search reports its progress and that it does not call back again
  // after being told to stop.
  EXPECT_EQ(calls, 1);
}

TEST(NativeKruskal, ThreadsGetWhatSerialCallsGet) {
  std::vector<std::vector<double>> inputs;
  std::vector<tarvik_result> serial;
  tarvik_options o = options_for(TARVIK_METHOD_AUTO);
  o.draws = 3000;
  for (int t = 0; t < 8; ++t) {
    std::vector<double> data(12 + t);
    // Seven levels at most, so there are ties throughout. At t = 4 the factor is 7 and each value
    // becomes 0, which puts the fully tied case among the threads as well.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<double>((i * (t + 3)) % 7);
    inputs.push_back(data);
    serial.push_back(kruskal(data, {4, 4, 4 + static_cast<std::size_t>(t)}, o));
  }
  // Sized before the threads start, so each writes its own element and the vector never moves
  // under them. t is captured by value because the loop goes on changing it, and the results are
  // read after the joins.
  std::vector<tarvik_result> threaded(inputs.size());
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < inputs.size(); ++t) {
    threads.emplace_back([&, t] { threaded[t] = kruskal(inputs[t], {4, 4, 4 + t}, o); });
  }
  for (std::thread& th : threads) th.join();
  for (std::size_t t = 0; t < inputs.size(); ++t) {
    EXPECT_EQ(threaded[t].status, TARVIK_OK);
    // Compared for equality, not closeness: the same input and seed must give the same bits on
    // whichever thread they run.
    EXPECT_EQ(threaded[t].pvalue, serial[t].pvalue);
    EXPECT_EQ(threaded[t].statistic, serial[t].statistic);
  }
}

}  // namespace
