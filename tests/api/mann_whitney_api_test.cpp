// The native Mann-Whitney test: against the legacy entry, against whole
// counts of arrangements, past the legacy limit of 1000 values, and its
// refusals, fallback, draws and stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "api/monte_carlo.hpp"
#include "kernel/generators.hpp"
#include "mann_whitney/oracle.hpp"
#include "mann_whitney/samples.hpp"
#include "rank_tests/mann_whitney.hpp"
#include "tarvik.h"
#include "tarvik/api.h"

namespace {

using namespace tarvik;
using Vector = std::vector<double>;
using tarvik::testing::sequence;

tarvik_options options(int method, int alternative = TARVIK_TWO_SIDED) {
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = method;
  o.alternative = alternative;
  return o;
}

// Keeps the returned code beside the result, so a test can check either. The code is -1 until the
// call replaces it.
struct Answer {
  int status = -1;
  tarvik_result r{};
};

Answer call(const Vector& x, const Vector& y, const tarvik_options& o) {
  Answer a;
  tarvik_result_init(&a.r);
  a.status = tarvik_mannwhitneyu(x.data(), x.size(), y.data(), y.size(), &o, &a.r);
  return a;
}

// The exact answer of each alternative (or of the two-sided one alone, for
// the large samples); they must agree on every tail.
struct Tails {
  // exact_tails fills these by position, so a change of order here needs the same change there.
  double statistic, rank_sum, expectation, less, greater, two_sided;
};

// Runs the exact method and checks that pvalue is the tail the alternative names and that the
// interval has no width. Each result carries all three tails, so one call is enough to fill t;
// each further pass replaces it with that call's values.
Tails exact_tails(const Vector& x, const Vector& y, bool every_alternative = true) {
  Tails t{};
  const int alternatives[] = {TARVIK_TWO_SIDED, TARVIK_LESS, TARVIK_GREATER};
  for (const int alternative : alternatives) {
    // Relies on the two-sided alternative standing first in the array. With another one first, the
    // loop would end before any call and return zeros.
    if (!every_alternative && alternative != TARVIK_TWO_SIDED) break;
    const Answer a = call(x, y, options(TARVIK_METHOD_EXACT, alternative));
    EXPECT_EQ(a.status, TARVIK_OK) << a.r.message;
    EXPECT_EQ(a.r.method, TARVIK_METHOD_EXACT);
    EXPECT_EQ(a.r.pvalue_low, a.r.pvalue);
    EXPECT_EQ(a.r.pvalue_high, a.r.pvalue);
    const double tail = alternative == TARVIK_LESS      ? a.r.pvalue_less
                        : alternative == TARVIK_GREATER ? a.r.pvalue_greater
                                                        : a.r.pvalue_two_sided;
    EXPECT_EQ(a.r.pvalue, tail);
    t = {a.r.statistic, a.r.rank_sum,       a.r.expectation,
         a.r.pvalue_less, a.r.pvalue_greater, a.r.pvalue_two_sided};
  }
  return t;
}

// The tolerance is relative, which is what makes a tail near 1e-297 testable at all; an absolute
// one would accept 0. If want is 0 the two must be equal, and a NaN fails, since no comparison
// with it holds.
void expect_relative(double got, double want, double tolerance, const char* what) {
  EXPECT_LE(std::fabs(got - want), tolerance * std::fabs(want))
      << what << ": " << got << " against " << want;
}

// Whole numbers from 0 to values - 1, each moved by offset. Each call advances g, so adding,
// removing or reordering calls changes the data of those that follow.
Vector drawn(std::mt19937_64& g, int count, int values, double offset = 0) {
  Vector v;
  for (int i = 0; i < count; ++i) v.push_back(static_cast<double>(g() % static_cast<unsigned>(values)) + offset);
  return v;
}

struct Case {
  const char* name;
  Vector x, y;
};

TEST(NativeMannWhitney, AgreesWithTheLegacyEntry) {
  std::mt19937_64 g(17);
  Vector separated_high = sequence(40, 30);
  // The braces evaluate the draws from left to right, so the data are fixed by the seed. In the
  // tied case y is moved by 0.5, which leaves ties inside each sample but none between them. The
  // last two cases hold 1000 values together, the most the legacy entry takes.
  const Case cases[] = {
      {"worked 2 vs 2", {1, 2}, {3, 4}},
      {"ties", {1, 2, 2, 3}, {2, 3, 3, 4, 5}},
      {"W at E", sequence(0, 10, 2), sequence(1, 10, 2)},
      {"x larger", sequence(5, 13), sequence(0, 7, 3)},
      {"all tied", {4, 4, 4}, {4, 4}},
      {"30 vs 30 separated", sequence(0, 30), separated_high},
      {"tied 100 vs 120", drawn(g, 100, 10), drawn(g, 120, 10, 0.5)},
      {"untied 500 vs 500", sequence(0, 500, 2), sequence(1, 500, 2)},
      {"1 vs 999", {499.5}, sequence(0, 999)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double results[4], budget[2] = {60, 0}, status = 0;
    char message[1024];
    const double n1 = static_cast<double>(c.x.size()), n2 = static_cast<double>(c.y.size()), bulk = 0;
    mw_exact(c.x.data(), c.y.data(), &n1, &n2, &bulk, results, budget, &status, message);
    ASSERT_EQ(status, 0) << message;
    const Tails t = exact_tails(c.x, c.y);
    EXPECT_EQ(t.rank_sum, results[0]);
    // The statistic is the rank sum of x less its smallest possible value, while expectation
    // belongs to the rank sum itself. For {1, 2} against {3, 4} the rank sum is 3, the statistic 3
    // - 2 * 3 / 2 = 0 and the expectation 5 * 2 / 2 = 5. These are whole or half numbers that a
    // double holds exactly, hence EXPECT_EQ.
    EXPECT_EQ(t.statistic, results[0] - n1 * (n1 + 1) / 2);
    EXPECT_EQ(t.expectation, (n1 + n2 + 1) * n1 / 2);
    expect_relative(t.less, results[1], 1e-12, "less");
    expect_relative(t.greater, results[2], 1e-12, "greater");
    expect_relative(t.two_sided, results[3], 1e-12, "two-sided");
  }
}

// Exact p-values as ratios of whole 128-bit counts, far into the tails
// (1 / C(60, 30) is 8.5e-18, 1 / C(120, 60) 1.0e-35), with and without ties.
TEST(NativeMannWhitney, MatchesWholeCountsOfArrangements) {
  std::mt19937_64 g(29);
  // 40 draws from 25 values must repeat, while v * 0.37 is whole at v = 0 alone for v up to 69.
  // The ties therefore lie inside x, apart from a possible one at 0.
  Vector mixed_x = drawn(g, 40, 25), mixed_y = sequence(0, 70);
  for (double& v : mixed_y) v = v * 0.37;
  const Case cases[] = {
      {"30 vs 30 separated", sequence(0, 30), sequence(30, 30)},
      {"60 vs 60 separated", sequence(0, 60), sequence(60, 60)},
      {"60 vs 60, one swap", sequence(0, 59), [] {
         Vector y = sequence(60, 60);
         y[0] = 58.5;
         return y;
       }()},
      {"64 vs 64 interleaved", sequence(0, 64, 2), sequence(1, 64, 2)},
      {"50 vs 50, values 0..4", drawn(g, 50, 5), drawn(g, 50, 5)},
      {"40 vs 70, ties and halves", mixed_x, mixed_y},
      {"5 vs 100", {90, 91, 95, 99, 100}, sequence(0, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The oracle returns whole counts of arrangements, and share divides them at the end. The
    // reference thus has no rounding built up from adding many small probabilities.
    const auto want = tarvik::testing::counted_tails<tarvik::testing::WideCount>(c.x, c.y);
    const Tails t = exact_tails(c.x, c.y);
    using tarvik::testing::share;
    EXPECT_EQ(t.rank_sum, want.w);
    expect_relative(t.less, static_cast<double>(share(want.lower, want.total)), 1e-12, "less");
    expect_relative(t.greater, static_cast<double>(share(want.upper, want.total)), 1e-12, "greater");
    expect_relative(t.two_sided, static_cast<double>(share(want.two_sided, want.total)), 1e-12,
                    "two-sided");
  }
  const Tails separated = exact_tails(sequence(0, 30), sequence(30, 30));
  // Just one of the C(60, 30) arrangements has a rank sum this low, so less is that single share.
  // The tolerance is a few units in the last place of a double. All arrangements have a rank sum
  // at least this high, so greater is exactly 1.
  expect_relative(separated.less, 1 / 118264581564861424.0, 1e-15, "1 / C(60, 30)");
  EXPECT_EQ(separated.greater, 1);
}

// Past the legacy limit: counts beyond the range of a double, checked
// against whole-number counts (mann_whitney_references.py).
TEST(NativeMannWhitney, PastTheLegacyLimitAgainstWholeNumberReferences) {
  // Untied 600 vs 600: x = 1..600 with its largest q values moved up by r.
  const struct {
    int q, r;
    double less, two_sided;
  } untied[] = {
      {7, 500, 3.898402278845323331312426803905824128559e-297, 7.796804557690646662624853607811648257118e-297},
      {20, 600, 2.445894305053548138402383201795937211153e-241, 4.891788610107096276804766403591874422305e-241},
      {50, 600, 4.578766038832507756382726464671323495199e-172, 9.157532077665015512765452929342646990397e-172},
  };
  for (const auto& c : untied) {
    SCOPED_TRACE("untied q " + std::to_string(c.q) + " r " + std::to_string(c.r));
    Vector all = sequence(1, 1200), x(all.begin(), all.begin() + 600), y;
    // x is sorted, so its last q places hold its largest values. Moved up by r they stay within
    // 1..1200 and distinct: with q = 7 and r = 500, 594..600 become 1094..1100.
    for (int i = 600 - c.q; i < 600; ++i) x[static_cast<std::size_t>(i)] += c.r;
    for (double v : all) {
      // y takes whatever x left of 1..1200, so the pool holds each number once and both samples
      // have 600 values.
      if (std::find(x.begin(), x.end(), v) == x.end()) y.push_back(v);
    }
    // One two-sided call is enough here, since its result carries the one-sided tails too, and
    // counting at this size is costly.
    const Tails t = exact_tails(x, y, false);
    // Each moved value passes exactly r values of y, and the others have none below them, so the
    // statistic is q * r: 7 * 500 = 3500 in the first row, against a mean of 600 * 600 / 2 =
    // 180000.
    EXPECT_EQ(t.statistic, c.q * c.r);
    expect_relative(t.less, c.less, 1e-12, "less");
    expect_relative(t.two_sided, c.two_sided, 1e-12, "two-sided");
    // The upper tail falls short of 1 by less than the lower tail, at most about 5e-172 here, far
    // below the spacing of doubles near 1.
    EXPECT_EQ(t.greater, 1);
  }
  // Tied 508 vs 508: the values 0..126, each 8 times; x holds every value
  // 0..62 and four values g.
  const struct {
    int g;
    double less, two_sided;
  } tied[] = {
      {70, 4.282325032246556621989918122877711192759e-290, 8.564650064493113243979836245755422385519e-290},
      {90, 1.799615418030654729622970513812638275879e-274, 3.599230836061309459245941027625276551757e-274},
      {126, 1.93547485083955632969727240982771044218e-257, 3.870949701679112659394544819655420884359e-257},
  };
  for (const auto& c : tied) {
    SCOPED_TRACE("tied g " + std::to_string(c.g));
    Vector x, y;
    for (int v = 0; v < 127; ++v) {
      // The values 0..62 give x 504 entries and 63..126 give y 512. Moving four copies of g then
      // makes both 508.
      for (int k = 0; k < 8; ++k) (v < 63 ? x : y).push_back(v);
    }
    for (int k = 0; k < 4; ++k) {
      x.push_back(c.g);
      // Each step takes one copy of g out of y for the one added to x, so the pool still holds 8
      // of each value and g ends up split four and four. g must be at least 63: a smaller one is
      // not in y, find would return end(), and erasing that is undefined.
      y.erase(std::find(y.begin(), y.end(), static_cast<double>(c.g)));
    }
    const Tails t = exact_tails(x, y, false);
    expect_relative(t.less, c.less, 1e-12, "less");
    expect_relative(t.two_sided, c.two_sided, 1e-12, "two-sided");
  }
}

TEST(NativeMannWhitney, SixHundredAgainstSixHundred) {
  // Untied: the exact counting answers, also for auto.
  const Vector x = sequence(0, 600, 2), y = sequence(1, 600, 2);
  const Answer exact = call(x, y, options(TARVIK_METHOD_AUTO));
  ASSERT_EQ(exact.status, TARVIK_OK) << exact.r.message;
  EXPECT_EQ(exact.r.method, TARVIK_METHOD_EXACT);
  EXPECT_STREQ(exact.r.note, "");
  // Near the middle, against whole-number counts (mann_whitney_references.py).
  expect_relative(exact.r.pvalue_less, 0.4801101324476554301232269477810049111186, 1e-12, "less");
  // Both tails include the observed rank sum, so they add up to a little more than 1, here
  // 1.0000664; the excess is the probability of that one rank sum. The two-sided value is twice
  // the smaller tail.
  expect_relative(exact.r.pvalue_greater, 0.5199562225081353376628028148198958742059, 1e-12,
                  "greater");
  expect_relative(exact.r.pvalue_two_sided, 2 * 0.4801101324476554301232269477810049111186, 1e-12,
                  "two-sided");
  EXPECT_EQ(exact.r.pvalue, exact.r.pvalue_two_sided);

  // One tie: the subset counts would need more than the default 1 GiB, so
  // auto draws, and exact says what it would need.
  Vector tied_x = x;
  // Changes 10 to 1, which y also holds. This single tie is enough to take the problem from the
  // untied counting to the one that needs far more memory.
  tied_x[5] = 1;
  tarvik_options o = options(TARVIK_METHOD_AUTO);
  o.draws = 2048;
  const Answer drawn = call(tied_x, y, o);
  ASSERT_EQ(drawn.status, TARVIK_OK) << drawn.r.message;
  EXPECT_EQ(drawn.r.method, TARVIK_METHOD_MONTE_CARLO);
  EXPECT_EQ(drawn.r.draws, 2048u);
  EXPECT_EQ(std::string(drawn.r.note).rfind("the exact search needed ", 0), 0u) << drawn.r.note;
  // No memory limit is set on o, so the 1024 MiB in the note is the default.
  EXPECT_NE(std::string(drawn.r.note).find("more than the memory limit of 1024 MiB"),
            std::string::npos);
  EXPECT_LE(drawn.r.pvalue_low, drawn.r.pvalue);
  EXPECT_GE(drawn.r.pvalue_high, drawn.r.pvalue);
  const Answer refused = call(tied_x, y, options(TARVIK_METHOD_EXACT));
  EXPECT_EQ(refused.status, TARVIK_SIZE_LIMIT);
  EXPECT_EQ(std::string(refused.r.message).rfind("The exact search needs ", 0), 0u);
  EXPECT_TRUE(std::isnan(refused.r.pvalue));
}

TEST(NativeMannWhitney, RefusesInputWithAMessageThatNamesIt) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {1, 2, 3};
  const struct {
    Vector x, y;
    const char* message;
  } cases[] = {
      // The legacy entry ranks a NaN as data (p = 0.5 here); the native face
      // refuses it.
      {{1, NAN, 3}, {1, 2}, "The value x[1] - nan - is not a finite number."},
      {{1, 2}, {inf, 0}, "The value y[0] - inf - is not a finite number."},
      {{1, 2}, {0, -inf}, "The value y[1] - -inf - is not a finite number."},
      {{}, {1, 2}, "The sample x is empty; it needs at least one value."},
      {{1}, {}, "The sample y is empty; it needs at least one value."},
  };
  // Each message gives the index within its own sample, not in the pooled values.
  for (const auto& c : cases) {
    const Answer a = call(c.x, c.y, options(TARVIK_METHOD_AUTO));
    EXPECT_EQ(a.status, TARVIK_INVALID_INPUT);
    EXPECT_STREQ(a.r.message, c.message);
    EXPECT_TRUE(std::isnan(a.r.statistic));
  }
  tarvik_result r;
  tarvik_result_init(&r);
  // r is used again by the calls below without a new init, so each refusal has to write its own
  // status and message over the last one.
  EXPECT_EQ(tarvik_mannwhitneyu(values, 3, nullptr, 2, nullptr, &r), TARVIK_INVALID_INPUT);
  EXPECT_STREQ(r.message, "The array y is NULL.");
  // Sizes are refused before any value is read.
  const std::size_t most = std::numeric_limits<std::size_t>::max();
  // values holds three numbers, so a call that read before checking the sizes would run far past
  // the array. The sum most + 2 would also wrap round to 1, and must be caught before it is used
  // as a size.
  EXPECT_EQ(tarvik_mannwhitneyu(values, most, values, 2, nullptr, &r), TARVIK_INVALID_INPUT);
  EXPECT_EQ(std::string(r.message), "The number of values - " + std::to_string(most) +
                                        " + 2 - exceeds the addressable memory.");
  // 2^31 + 1 = 2147483649 can still be added without overflow, so this is a size limit and not
  // invalid input.
  EXPECT_EQ(tarvik_mannwhitneyu(values, std::size_t{1} << 31, values, 1, nullptr, &r),
            TARVIK_SIZE_LIMIT);
  EXPECT_STREQ(r.message,
               "The samples hold 2147483649 values together, more than the 2147483647 that the "
               "test can index.");
}

TEST(NativeMannWhitney, MonteCarloDrawsTheThreeTailsFromOneSetOfDraws) {
  const Vector x = {1, 3, 3, 6, 8, 9, 11, 14}, y = {2, 4, 5, 7, 10, 12, 13, 15, 16, 17, 18};
  const Tails exact = exact_tails(x, y);
  tarvik_options o = options(TARVIK_METHOD_MONTE_CARLO, TARVIK_LESS);
  o.draws = 20000;
  o.seed = 99;
  const Answer a = call(x, y, o);
  ASSERT_EQ(a.status, TARVIK_OK) << a.r.message;
  EXPECT_EQ(a.r.method, TARVIK_METHOD_MONTE_CARLO);
  EXPECT_EQ(a.r.draws, 20000u);
  EXPECT_EQ(a.r.pvalue, a.r.pvalue_less);
  // exceedances counts the draws in the tail that was asked for, here the lower one.
  EXPECT_EQ(a.r.pvalue_less, static_cast<double>(a.r.exceedances) / 20000);
  EXPECT_EQ(a.r.rank_sum, exact.rank_sum);
  // Every draw is in the lower tail or the upper one (or both).
  EXPECT_GE(std::round(a.r.pvalue_less * 20000) + std::round(a.r.pvalue_greater * 20000), 20000);
  EXPECT_LE(a.r.pvalue_low, exact.less);
  EXPECT_GE(a.r.pvalue_high, exact.less);
  // The standard error of a share of 20000 draws is at most 0.5 / sqrt(20000) = 0.0035, and twice
  // that is still well inside 0.02.
  EXPECT_NEAR(a.r.pvalue_two_sided, exact.two_sided, 0.02);

  // The same seed, the same draws; another alternative reads the same draws.
  const Answer again = call(x, y, o);
  EXPECT_EQ(again.r.exceedances, a.r.exceedances);
  o.alternative = TARVIK_GREATER;
  const Answer greater = call(x, y, o);
  // The alternative picks which tail becomes pvalue and does not touch the draws, so the lower
  // tail is the same to the last bit.
  EXPECT_EQ(greater.r.pvalue_less, a.r.pvalue_less);
  EXPECT_EQ(greater.r.pvalue, a.r.pvalue_greater);

  // Block 0 is the legacy loop's permutation draw from its own stream.
  o.draws = 1024;
  o.alternative = TARVIK_LESS;
  const Answer block = call(x, y, o);
  std::vector<double> pooled = rank_tests::pooled_mid_ranks(x, y);
  // Puts the ranks on the scale of exact.rank_sum, which counts from 1. Without this each drawn
  // sum of 8 ranks would be 8 too low, and the lower tail would take in draws it should not.
  for (double& v : pooled) v += 1;
  rank_tests::RankSumDraw sample(pooled, x.size());
  const rank_tests::RankSumTails tails(exact.rank_sum, x.size(), pooled.size());
  kernel::Generators g;
  // The seed is o.seed and the block the first one, so this loop repeats the draws of the call
  // above by hand and must reach the same count.
  api::seed_block(g, 99, 0);
  std::uint64_t lower = 0;
  for (int i = 0; i < 1024; ++i) lower += tails.lower(sample.draw(g));
  EXPECT_EQ(block.r.exceedances, lower);
}

// Calls from many threads at once answer as the same calls one by one.
TEST(NativeMannWhitney, ThreadsAnswerAsSerialCalls) {
  constexpr int kThreads = 16;
  std::vector<Vector> xs, ys;
  std::vector<tarvik_options> os;
  std::mt19937_64 g(41);
  for (int t = 0; t < kThreads; ++t) {
    xs.push_back(drawn(g, 30 + t, 6 + t));
    ys.push_back(drawn(g, 40 - t, 9));
    // t % 3 is passed directly as the alternative, so this relies on 0, 1 and 2 being the three
    // valid values. The calls that ask for Monte Carlo all have alternative 0.
    os.push_back(options(t % 3 == 0 ? TARVIK_METHOD_MONTE_CARLO : TARVIK_METHOD_AUTO, t % 3));
    os.back().seed = static_cast<std::uint64_t>(t);
    os.back().draws = 3000;
  }
  std::vector<Answer> serial, parallel(kThreads);
  for (int t = 0; t < kThreads; ++t) serial.push_back(call(xs[t], ys[t], os[t]));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it. The inputs are complete before the first
    // thread starts and are read from then on, and parallel already has its full size, so each
    // thread writes just its own element.
    threads.emplace_back([&, t] { parallel[t] = call(xs[t], ys[t], os[t]); });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(parallel[t].status, TARVIK_OK) << t;
    EXPECT_EQ(parallel[t].r.pvalue, serial[t].r.pvalue) << t;
    EXPECT_EQ(parallel[t].r.pvalue_two_sided, serial[t].r.pvalue_two_sided) << t;
    EXPECT_EQ(parallel[t].r.exceedances, serial[t].r.exceedances) << t;
  }
}

// Stores the fraction it was given and returns nonzero, which asks the search to stop at its first
// report.
int cancel_at_once(void* seen, double fraction) {
  *static_cast<double*>(seen) = fraction;
  return 1;
}

TEST(NativeMannWhitney, TheTimeLimitAndTheCallbackStopTheExactCounting) {
  // About a second of counting, in a few MiB.
  const Vector x = sequence(0, 800, 2), y = sequence(1, 800, 2);
  tarvik_options o = options(TARVIK_METHOD_EXACT);
  o.time_limit = 0.05;
  const Answer stopped = call(x, y, o);
  EXPECT_EQ(stopped.status, TARVIK_TIME_LIMIT);
  EXPECT_EQ(std::string(stopped.r.message)
                .rfind("The exact search passed the time limit of 0.05 seconds (after ", 0),
            0u)
      << stopped.r.message;
  // Well under the second or so that the full counting takes, so the search must have stopped
  // partway and not merely reported the limit at its end.
  EXPECT_LT(stopped.r.elapsed, 0.5);

  o.method = TARVIK_METHOD_AUTO;
  o.time_limit = 4;
  // The exact search gets 4 * 0.025 = 0.1 seconds, the figure quoted in the note, and the
  // remaining 3.9 are left for the draws.
  o.exact_share = 0.025;
  o.draws = 1024;
  const Answer fallen_back = call(x, y, o);
  ASSERT_EQ(fallen_back.status, TARVIK_OK) << fallen_back.r.message;
  EXPECT_EQ(fallen_back.r.method, TARVIK_METHOD_MONTE_CARLO);
  EXPECT_EQ(std::string(fallen_back.r.note)
                .rfind("the exact search passed its share of the time limit after 0.1 s", 0),
            0u)
      << fallen_back.r.note;
  EXPECT_EQ(fallen_back.r.draws, 1024u);

  // A value outside 0..1, so the checks below fail if the callback is not called. The options are
  // then built afresh, which drops the time limit and share set above and leaves the callback as
  // the reason for stopping.
  double seen = -2;
  o = options(TARVIK_METHOD_EXACT);
  o.progress = cancel_at_once;
  o.progress_data = &seen;
  const Answer cancelled = call(x, y, o);
  EXPECT_EQ(cancelled.status, TARVIK_CANCELLED);
  EXPECT_GE(seen, 0);
  EXPECT_LT(seen, 1);
  EXPECT_LT(cancelled.r.elapsed, 0.5);
}

}  // namespace
