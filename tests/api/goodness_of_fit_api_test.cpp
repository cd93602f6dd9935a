// The native goodness-of-fit call: what it refuses, its exact p-values
// against 40-digit references and against the legacy entry, its Monte Carlo
// draws, the auto method's fallback, the time limit and cancellation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "tarvik.h"
#include "tarvik/api.h"

namespace {

using Vector = std::vector<double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Tests change single fields on the returned copy, so options set for one case do not leak into
// another test.
tarvik_options with_method(int method) {
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = method;
  return o;
}

// A null proportions pointer is passed on as NULL, which asks for equal proportions. Only the
// length of observed is given to the library, so proportions must have at least as many elements.
tarvik_result chisquare(const Vector& observed, const Vector* proportions,
                        const tarvik_options& options) {
  tarvik_result r;
  tarvik_result_init(&r);
  // An empty vector may return a null data pointer, yet the refusal test expects the message about
  // an empty vector, not the one about a NULL array: the length has to be judged first.
  const int status = tarvik_chisquare(observed.data(), proportions ? proportions->data() : nullptr,
                                      observed.size(), &options, &r);
  EXPECT_EQ(status, r.status);
  return r;
}

tarvik_result exact(const Vector& observed, const Vector& proportions) {
  return chisquare(observed, &proportions, with_method(TARVIK_METHOD_EXACT));
}

// Turns positive weights into proportions: {1, 2, 3} becomes 1/6, 1/3, 1/2. Rounding may leave the
// sum a few units in the last place off 1, far inside the 1e-9 that the call accepts.
Vector ratios(const Vector& r) {
  const double total = std::accumulate(r.begin(), r.end(), 0.0);
  Vector p;
  for (double x : r) p.push_back(x / total);
  return p;
}

// The legacy entry's p-value, results[1].
double legacy_p(const Vector& observed, const Vector& proportions, double* subtrees = nullptr) {
  const double k = static_cast<double>(observed.size());
  // The search reports its accepted subtrees in results[0] and the p-value in results[1];
  // friedman_exact puts its p-value in results[0], so the indices do not carry over between the
  // legacy entries.
  double results[3] = {0, 0, 0}, budget[2] = {60, 0}, status = 0;
  char message[TARVIK_MESSAGE_SIZE];
  chisq_exact(observed.data(), proportions.data(), &k, results, budget, &status, message);
  // A nonfatal check, since a function returning a value cannot use ASSERT; a failed legacy call
  // still returns whatever results[1] holds.
  EXPECT_EQ(status, 0) << message;
  if (subtrees) *subtrees = results[0];
  return results[1];
}

TEST(NativeChisquare, RefusesWhatThePolicyRefuses) {
  const Vector equal3 = {1.0 / 3, 1.0 / 3, 1.0 / 3};
  // Several rows isolate one rule. {0.5, 0, 0.5} and {1.5, -0.5, 0} add up to 1, so only the check
  // for positive values can refuse them, and the second shows that the first offending index is
  // reported, 1 rather than 2. The sum with 2e-9 added lies just outside the tolerance. A count of
  // 3e9 is a whole number but too large, so it is a size limit, not invalid input.
  const struct {
    Vector observed;
    Vector proportions;  // empty: NULL
    int status;
    const char* message;
  } cases[] = {
      {{10, 20, 30}, {1, 1, 1}, TARVIK_INVALID_INPUT,
       "The proportions add up to 3; they must add up to 1 within 1e-9, or be rescaled."},
      {{10, 20, 30}, {0.5, 0.3, 0.2 + 2e-9}, TARVIK_INVALID_INPUT,
       "The proportions add up to 1.0000000020000002; they must add up to 1 within 1e-9, or be "
       "rescaled."},
      {{0, 0, 0}, {}, TARVIK_INVALID_INPUT,
       "The counts of observed add up to 0; they need a total of at least 1."},
      {{1, -2, 3}, {}, TARVIK_INVALID_INPUT, "The count observed[1] - -2 - is negative."},
      {{1, 2.5, 3}, {}, TARVIK_INVALID_INPUT, "The count observed[1] - 2.5 - is not a whole number."},
      {{kNaN, 2, 3}, {}, TARVIK_INVALID_INPUT, "The count observed[0] - nan - is not a finite number."},
      {{1, 2, -kInfinity}, {}, TARVIK_INVALID_INPUT,
       "The count observed[2] - -inf - is not a finite number."},
      {{1, 3e9, 3}, {}, TARVIK_SIZE_LIMIT, "The count observed[1] - 3000000000 - exceeds 2147483647."},
      {{1, 2, 3}, {0.5, 0, 0.5}, TARVIK_INVALID_INPUT,
       "The proportion proportions[1] - 0 - must be a positive finite number."},
      {{1, 2, 3}, {1.5, -0.5, 0}, TARVIK_INVALID_INPUT,
       "The proportion proportions[1] - -0.5 - must be a positive finite number."},
      {{1, 2, 3}, {kNaN, 0.5, 0.5}, TARVIK_INVALID_INPUT,
       "The proportion proportions[0] - nan - must be a positive finite number."},
      {{1, 2, 3}, {0.5, 0.5, kInfinity}, TARVIK_INVALID_INPUT,
       "The proportion proportions[2] - inf - must be a positive finite number."},
      {{}, {}, TARVIK_INVALID_INPUT, "The count vector observed is empty; it needs at least one value."},
  };
  for (const auto& c : cases) {
    // Each row must give the same status and the same text under all three methods: the auto
    // method does not turn bad input into a fallback.
    for (int method : {TARVIK_METHOD_AUTO, TARVIK_METHOD_EXACT, TARVIK_METHOD_MONTE_CARLO}) {
      SCOPED_TRACE(c.message);
      const tarvik_result r =
          chisquare(c.observed, c.proportions.empty() ? nullptr : &c.proportions, with_method(method));
      EXPECT_EQ(r.status, c.status);
      EXPECT_STREQ(r.message, c.message);
      EXPECT_TRUE(std::isnan(r.statistic)) << "nothing is computed after a refusal";
    }
  }
  tarvik_result r;
  tarvik_result_init(&r);
  // Three categories are claimed but no array is given; the NULL options stand for the defaults.
  EXPECT_EQ(tarvik_chisquare(nullptr, nullptr, 3, nullptr, &r), TARVIK_INVALID_INPUT);
  EXPECT_STREQ(r.message, "The array observed is NULL.");

  tarvik_options tight = with_method(TARVIK_METHOD_AUTO);
  // Under the auto method this limit is still a refusal, because there is not even room for the
  // working memory of three categories. The result r is reused from the call above, so the new
  // message must replace the old one.
  tight.memory_limit = 100;
  const Vector some = {1, 2, 3};
  EXPECT_EQ(tarvik_chisquare(some.data(), nullptr, 3, &tight, &r), TARVIK_SIZE_LIMIT);
  EXPECT_STREQ(r.message,
               "The 3 categories need 768 bytes of working memory, more than the memory limit of "
               "100 bytes.");
}

// Proportions that do not sum to 1 are taken, rescaled, when asked; NULL
// means equal proportions; the statistic is Pearson's against n p.
TEST(NativeChisquare, RescaledAndEqualProportions) {
  const Vector observed = {10, 20, 30}, ones = {1, 1, 1}, thirds = {1.0 / 3, 1.0 / 3, 1.0 / 3};
  tarvik_options o = with_method(TARVIK_METHOD_EXACT);
  // Without this flag the proportions 1, 1, 1 are refused because they add up to 3.
  o.rescale_proportions = 1;
  const tarvik_result rescaled = chisquare(observed, &ones, o);
  const tarvik_result equal = chisquare(observed, nullptr, with_method(TARVIK_METHOD_EXACT));
  const tarvik_result given = exact(observed, thirds);
  ASSERT_EQ(rescaled.status, TARVIK_OK) << rescaled.message;
  // Compared exactly, as the expected counts of 20 are whole numbers; the p-values below get a
  // tolerance of 1e-15, since the three calls arrive at a third by different routes.
  EXPECT_EQ(rescaled.statistic, 10);  // (100 + 0 + 100) / 20
  EXPECT_EQ(equal.statistic, 10);
  EXPECT_NEAR(rescaled.pvalue, given.pvalue, 1e-15);
  EXPECT_NEAR(equal.pvalue, given.pvalue, 1e-15);
  EXPECT_EQ(rescaled.method, TARVIK_METHOD_EXACT);
  // The interval of an exact result collapses to its p-value.
  EXPECT_EQ(rescaled.pvalue_low, rescaled.pvalue);
  EXPECT_EQ(rescaled.pvalue_high, rescaled.pvalue);

  // (5, 0, 5) against (0.5, 0.3, 0.2): expected (5, 3, 2), 0 + 3 + 4.5.
  EXPECT_NEAR(exact({5, 0, 5}, {0.5, 0.3, 0.2}).statistic, 7.5, 1e-12);
}

// Exact p-values from every vector in rational arithmetic, printed to 40
// digits by goodness_of_fit_references.py beside this file (proportions in
// the ratios given). The legacy entry's log_gamma series leaves about 2e-11
// in each of the log-factorials it sums, so it misses 1e-10 on some.
TEST(NativeChisquare, ExactAgreesWithFortyDigitReferences) {
  // The weights go through ratios() before the call. The two rows with powers can be checked by
  // hand: with 100 trials in one of three equal categories, only the 3 vectors of that kind are as
  // extreme, 3 * 3^-100 = 3^-99; with 900 trials in one of two, 2 * 2^-900 = 2^-899.
  const struct {
    Vector observed, weights;
    double p;
  } cases[] = {
      {{0, 3, 7}, {2, 3, 5}, 2.58511375e-1},
      {{5, 0, 5}, {5, 3, 2}, 2.25318825e-2},
      {{2, 4, 1, 6, 3, 5, 8, 1, 3, 4}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 2.2933619736872262813051177007595008e-1},
      {{9, 17, 12, 8, 15, 11, 18, 10}, {1, 1, 1, 1, 1, 1, 1, 1}, 3.543187371167417044192838676480904205934e-1},
      {{1, 9, 5, 2, 8, 3, 10, 5, 4, 6, 2, 5}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 8.391329437600568605094032219405439430899e-2},
      {{5200, 4800}, {1, 1}, 6.593515598672442058707894834062854118151e-5},
      {{40, 110, 150}, {1, 2, 3}, 2.277307091326212833763743850605078572781e-1},
      {{150, 30, 20}, {1, 1, 1}, 2.329077036802419359536158416254750112425e-33},
      {{4, 9, 2, 8, 7}, {8, 12, 15, 18, 21}, 1.444280125830400811774488798335520817096e-1},
      {{0, 0, 100}, {1, 1, 1}, 5.820975652447898512765518086413951143642e-48},  // 3^-99
      {{900, 0}, {1, 1}, 2.366104372333549421945503195036053063304e-271},       // 2^-899
  };
  int legacy_misses = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.observed));
    const Vector p = ratios(c.weights);
    const tarvik_result r = exact(c.observed, p);
    ASSERT_EQ(r.status, TARVIK_OK) << r.message;
    // The tolerance must be relative: the references go down to about 1e-271, where any fixed
    // tolerance of ordinary size would accept 0 as well.
    EXPECT_NEAR(r.pvalue, c.p, 1e-10 * c.p);
    EXPECT_EQ(r.method, TARVIK_METHOD_EXACT);
    // Adds 1 for each row where the legacy p-value lies outside the tolerance that the native one
    // has just been held to.
    legacy_misses += std::fabs(legacy_p(c.observed, p) - c.p) > 1e-10 * c.p;
  }
  // Shows that the references are sharp enough to tell the two entries apart. A more accurate
  // legacy entry would fail this line, and the comment above the test would then need changing
  // too.
  EXPECT_GT(legacy_misses, 0);
}

// Wherever the legacy entry is right (within its series' error), the two
// faces agree, on the same vectors: the subtrees accepted whole too.
TEST(NativeChisquare, AgreesWithTheLegacyEntry) {
  // The first two rows are the same problem with its categories reversed, so their p-values should
  // match. A single category, {4} against {1}, leaves only one possible vector and p = 1. Zeros
  // appear at the start, in the middle and at the end of the counts.
  const struct {
    Vector observed, proportions;
  } cases[] = {
      {{0, 3, 7}, {0.2, 0.3, 0.5}},
      {{7, 3, 0}, {0.5, 0.3, 0.2}},
      {{4}, {1}},
      {{10, 20, 30}, {1.0 / 6, 1.0 / 3, 0.5}},
      {{0, 0, 9, 0}, {0.4, 0.3, 0.2, 0.1}},
      {{1, 4, 2, 5}, {0.25, 0.25, 0.25, 0.25}},
      {{3, 1, 0, 8}, {0.3, 0.1, 0.3, 0.3}},
      {{4, 1, 0, 2, 3}, {0.05, 0.15, 0.2, 0.25, 0.35}},
      {{9, 2, 6, 5, 3, 5}, {0.07, 0.11, 0.13, 0.17, 0.23, 0.29}},
      {{6, 2, 3, 0, 5, 4, 1}, ratios({1, 1, 1, 1, 1, 1, 1})},
      {{14, 3, 9, 2, 6, 1, 2, 3}, ratios({1, 2, 3, 4, 4, 3, 2, 1})},
      {{9, 7, 9, 4, 6, 2, 3, 1}, {0.22, 0.18, 0.16, 0.13, 0.11, 0.09, 0.07, 0.04}},
      {{150, 180, 160, 175, 145, 190}, ratios({1, 1, 1, 1, 1, 1})},
      {{36, 17, 7, 10, 9, 5, 4, 8, 4}, ratios({0.301, 0.176, 0.125, 0.097, 0.079, 0.067, 0.058, 0.051, 0.046})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.observed));
    double subtrees = 0;
    const double legacy = legacy_p(c.observed, c.proportions, &subtrees);
    const tarvik_result r = exact(c.observed, c.proportions);
    ASSERT_EQ(r.status, TARVIK_OK) << r.message;
    // Ten times wider than the tolerance against the references, to leave room for the error of
    // the legacy series.
    EXPECT_NEAR(r.pvalue, legacy, 1e-9 * legacy);
    // Compared exactly: both searches must accept the same number of subtrees whole, which is
    // stricter than reaching the same p-value.
    EXPECT_EQ(r.subtrees_accepted, subtrees);
  }
}

// No category limit: 10,000 categories by Monte Carlo, and exactly where the
// search is cheap. Equal proportions and three trials: the vectors reaching
// (2, 1, 0, ...) are the patterns (2, 1) and (3), 3 (k - 1) / k^2 + 1 / k^2.
TEST(NativeChisquare, TenThousandCategories) {
  constexpr std::size_t k = 10000;
  Vector observed(k, 0.0);
  observed[0] = 2;
  observed[1] = 1;
  const tarvik_result r = chisquare(observed, nullptr, with_method(TARVIK_METHOD_EXACT));
  ASSERT_EQ(r.status, TARVIK_OK) << r.message;
  const double kk = k;
  // The sum of the two patterns simplifies to (3k - 2) / k^2, here 29998 / 10^8, about 3.0e-4. The
  // tolerance is 1e-12 relative to 3 / k, which is nearly p itself.
  EXPECT_NEAR(r.pvalue, (3 * kk - 2) / (kk * kk), 1e-12 * 3 / kk);

  Vector spread(k, 1.0);
  // One category holds 30 and the other 9999 hold 1 each, 10029 trials in all, so this vector is
  // tested by drawing instead of by the search.
  spread[0] = 30;
  tarvik_options mc = with_method(TARVIK_METHOD_MONTE_CARLO);
  mc.draws = 1024;
  const tarvik_result drawn = chisquare(spread, nullptr, mc);
  ASSERT_EQ(drawn.status, TARVIK_OK) << drawn.message;
  EXPECT_EQ(drawn.draws, 1024u);
  EXPECT_EQ(drawn.method, TARVIK_METHOD_MONTE_CARLO);
}

TEST(NativeChisquare, MonteCarloByItsSeedWithItsInterval) {
  const Vector observed = {0, 3, 7}, p = {0.2, 0.3, 0.5};
  // The value of the first reference row above, for the same counts and proportions.
  const double exact_p = 2.58511375e-1;
  tarvik_options o = with_method(TARVIK_METHOD_MONTE_CARLO);
  o.draws = 20000;
  o.seed = 5;
  const tarvik_result a = chisquare(observed, &p, o);
  const tarvik_result b = chisquare(observed, &p, o);
  ASSERT_EQ(a.status, TARVIK_OK) << a.message;
  EXPECT_EQ(a.draws, 20000u);
  EXPECT_EQ(a.exceedances, b.exceedances);
  // The two estimates differ in whether the observed vector counts as a draw: 5000 exceedances
  // would give 5000 / 20000 = 0.25 here and 5001 / 20001 in estimate_plus_one.
  EXPECT_EQ(a.pvalue, static_cast<double>(a.exceedances) / 20000);
  EXPECT_EQ(a.estimate_plus_one, static_cast<double>(a.exceedances + 1) / 20001);
  EXPECT_EQ(a.confidence_level, 0.99);
  // The 99% interval must enclose the exact p-value. With the seed fixed this is a repeatable
  // check, not one that fails in one run out of a hundred.
  EXPECT_LT(a.pvalue_low, exact_p);
  EXPECT_GT(a.pvalue_high, exact_p);
  EXPECT_EQ(a.time_limited, 0);
  // No search took place, so its subtree count is NaN instead of a misleading 0.
  EXPECT_TRUE(std::isnan(a.subtrees_accepted));
  o.seed = 6;
  EXPECT_NE(chisquare(observed, &p, o).exceedances, a.exceedances);

  // The counts: a draw is two binomial deviates, not 2^31 trials.
  const Vector huge = {2147483647, 1, 1};
  o.draws = 3000;
  const tarvik_result h = chisquare(huge, nullptr, o);
  ASSERT_EQ(h.status, TARVIK_OK) << h.message;
  EXPECT_EQ(h.draws, 3000u);
  // Nearly all trials lie in one of three equal categories, while a draw puts about a third in
  // each; reaching the observed statistic is out of the question in 3000 draws.
  EXPECT_EQ(h.exceedances, 0u);
}

// The auto method answers by Monte Carlo where the exact search cannot,
// and says why.
TEST(NativeChisquare, AutoFallsBackAndSaysWhy) {
  // Each count is within the limit for a single count, but the total is 2147483647 + 1 + 1 =
  // 2147483649, two more than the exact search can place.
  const Vector beyond = {2147483647, 1, 1};
  tarvik_options o = with_method(TARVIK_METHOD_AUTO);
  o.draws = 1000;
  const tarvik_result fallback = chisquare(beyond, nullptr, o);
  ASSERT_EQ(fallback.status, TARVIK_OK) << fallback.message;
  EXPECT_EQ(fallback.method, TARVIK_METHOD_MONTE_CARLO);
  // The note quotes in full the message that the exact method returns for the same data below, so
  // a change of that wording has to be made in both expectations.
  EXPECT_STREQ(fallback.note,
               "the exact search could not answer: The counts of observed add up to 2147483649; "
               "the exact search places at most 2147483647 trials.");
  const tarvik_result refused = chisquare(beyond, nullptr, with_method(TARVIK_METHOD_EXACT));
  EXPECT_EQ(refused.status, TARVIK_SIZE_LIMIT);
  EXPECT_STREQ(refused.message,
               "The counts of observed add up to 2147483649; the exact search places at most "
               "2147483647 trials.");

  // Seconds of exact search, given a tenth of a second.
  const Vector hard = {0, 2, 2, 2, 5, 4, 0, 7, 11, 4, 5, 7, 7, 4};
  // The square roots of 1 to 14 add up to well over 1, so the call depends on rescale_proportions
  // being set below.
  Vector roots;
  for (int i = 1; i <= 14; ++i) roots.push_back(std::sqrt(static_cast<double>(i)));
  o.time_limit = 0.2;
  o.draws = 2000;
  o.rescale_proportions = 1;
  const tarvik_result timed = chisquare(hard, &roots, o);
  ASSERT_EQ(timed.status, TARVIK_OK) << timed.message;
  EXPECT_EQ(timed.method, TARVIK_METHOD_MONTE_CARLO);
  // A prefix test: what follows "after" depends on the speed of the machine.
  EXPECT_EQ(std::string(timed.note).rfind("the exact search passed its share of the time limit after ", 0), 0u)
      << timed.note;
  // The search was started but abandoned, so the answer carries no count of its subtrees.
  EXPECT_TRUE(std::isnan(timed.subtrees_accepted));
}

// Calls from sixteen threads at once, on different inputs and methods,
// answer as the same calls one by one.
TEST(NativeChisquare, ThreadsAnswerAsSerialCalls) {
  constexpr int kThreads = 16;
  std::vector<Vector> observed;
  std::vector<tarvik_options> options;
  for (int t = 0; t < kThreads; ++t) {
    // Only the first and third counts change with t, so the totals differ between threads while
    // the five proportions stay common to all.
    observed.push_back({static_cast<double>(t % 5), 3, static_cast<double>(7 + t), 2, 6});
    const int methods[] = {TARVIK_METHOD_EXACT, TARVIK_METHOD_MONTE_CARLO, TARVIK_METHOD_AUTO};
    // The methods repeat in turn, exact, Monte Carlo, auto, so calls of different kinds overlap.
    options.push_back(with_method(methods[t % 3]));
    options.back().seed = static_cast<std::uint64_t>(t);
    options.back().draws = 4000;
  }
  const Vector p = {0.1, 0.15, 0.2, 0.25, 0.3};
  // The parallel vector gets its full size before a thread starts. Each thread then writes only
  // its own element and nothing is reallocated, so no lock is needed.
  std::vector<tarvik_result> serial, parallel(kThreads);
  for (int t = 0; t < kThreads; ++t) serial.push_back(chisquare(observed[t], &p, options[t]));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it; the rest is captured by
    // reference and must stay alive until the joins.
    threads.emplace_back([&, t] { parallel[t] = chisquare(observed[t], &p, options[t]); });
  }
  // All threads must be joined before the results are read, and a std::thread destroyed while
  // still joinable would terminate the program.
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(parallel[t].status, TARVIK_OK) << t;
    // Exact equality, not closeness: a seeded call must not depend on what other threads are
    // doing, so even the last bit has to match.
    EXPECT_EQ(parallel[t].pvalue, serial[t].pvalue) << t;
    EXPECT_EQ(parallel[t].exceedances, serial[t].exceedances) << t;
    EXPECT_EQ(parallel[t].statistic, serial[t].statistic) << t;
  }
}

// Returning nonzero on the first call requests cancellation; the counter behind progress_data
// shows whether the library calls again afterwards.
int cancel_at_once(void* calls, double) {
  ++*static_cast<int*>(calls);
  return 1;
}

TEST(NativeChisquare, TimeLimitAndCancellation) {
  const Vector hard = {0, 2, 2, 2, 5, 4, 0, 7, 11, 4, 5, 7, 7, 4};
  Vector roots;
  for (int i = 1; i <= 14; ++i) roots.push_back(std::sqrt(static_cast<double>(i)));
  tarvik_options o = with_method(TARVIK_METHOD_EXACT);
  o.rescale_proportions = 1;
  o.time_limit = 0.1;
  const tarvik_result timed = chisquare(hard, &roots, o);
  // With the exact method requested, running out of time is an error status. The auto method
  // answers similar data by Monte Carlo instead.
  EXPECT_EQ(timed.status, TARVIK_TIME_LIMIT);
  EXPECT_EQ(std::string(timed.message).rfind("The exact search passed the time limit of 0.1 seconds", 0), 0u)
      << timed.message;

  int calls = 0;
  // The time limit set above is cleared first, so that the callback is what ends this call.
  o.time_limit = 0;
  o.progress = cancel_at_once;
  o.progress_data = &calls;
  const tarvik_result cancelled = chisquare(hard, &roots, o);
  EXPECT_EQ(cancelled.status, TARVIK_CANCELLED);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(std::string(cancelled.message).rfind("The progress callback cancelled the call after ", 0), 0u);

  // Monte Carlo: stopped within its draws, whatever their size. Legacy
  // chisq_mc spends 2^31 uniforms on each vector of these counts.
  const Vector huge = {2147483647, 1, 1};
  tarvik_options mc = with_method(TARVIK_METHOD_MONTE_CARLO);
  mc.draws = 1000000000;
  mc.time_limit = 0.5;
  const tarvik_result drawn = chisquare(huge, nullptr, mc);
  // Both outcomes are allowed because the speed of the machine decides between them; only an OK
  // result has draws to check, and those must be cut off at a whole block.
  ASSERT_TRUE(drawn.status == TARVIK_OK || drawn.status == TARVIK_TIME_LIMIT) << drawn.message;
  if (drawn.status == TARVIK_OK) {
    EXPECT_EQ(drawn.time_limited, 1);
    EXPECT_EQ(drawn.draws % TARVIK_BLOCK_DRAWS, 0u);
  }
  // A loose bound against the 0.5 seconds asked for, which leaves room for a slow machine but not
  // for a run through a billion draws.
  EXPECT_LT(drawn.elapsed, 3.0);
  // The counter still holds 1 from the exact call, so it is reset before the same callback is used
  // on the Monte Carlo path.
  calls = 0;
  mc.time_limit = 0;
  mc.progress = cancel_at_once;
  mc.progress_data = &calls;
  EXPECT_EQ(chisquare(huge, nullptr, mc).status, TARVIK_CANCELLED);
  EXPECT_EQ(calls, 1);
}

}  // namespace
