// The native two-sample Kolmogorov-Smirnov test: exact p-values against
// exact path counts (smirnov_api_references.py prints them) and against the
// legacy distribution, down to the far tail; the statistic and the meaning
// of the alternatives; the input policy; Monte Carlo estimates, their seed
// and their interval; the auto method, the time limit and cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "smirnov/psmirnov.hpp"
#include "tarvik/api.h"

namespace {

// The order matches Reference::p, so one index k picks both the alternative and its expected
// value.
const int kAlternatives[] = {TARVIK_TWO_SIDED, TARVIK_LESS, TARVIK_GREATER};

struct Samples {
  std::vector<double> x, y;
};

// x_k = sx ((a k) % m) + ox, y_k = sy ((b k + c) % m) + oy, as the
// reference script makes them.
struct Formula {
  // The initialisers in the table follow this order. With sx = sy = 2, an even ox and an odd oy, x
  // is even and y odd, so the samples cannot tie with each other; a modulus above both sizes and
  // prime to a and b keeps each sample free of repeats. A modulus of 13 with 100 values forces
  // ties instead.
  int nx, ny, a, b, c, m, sx, ox, sy, oy;

  Samples samples() const {
    Samples s;
    // The products stay in int: the largest here, 2014 x 999, is about two million. For the first
    // row x_1 is 2 x 7 + 0 = 14.
    for (int k = 0; k < nx; ++k) s.x.push_back(sx * ((a * k) % m) + ox);
    for (int k = 0; k < ny; ++k) s.y.push_back(sy * ((b * k + c) % m) + oy);
    return s;
  }
};

tarvik_options options_for(int method, int alternative = TARVIK_TWO_SIDED) {
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = method;
  o.alternative = alternative;
  return o;
}

tarvik_result call(const Samples& s, const tarvik_options& o) {
  tarvik_result r;
  // The record needs its size set before the call, since the library writes only within it.
  tarvik_result_init(&r);
  const int status = tarvik_ks_2samp(s.x.data(), s.x.size(), s.y.data(), s.y.size(), &o, &r);
  // EXPECT and not ASSERT, because the fatal form returns without a value and so needs a void
  // function.
  EXPECT_EQ(status, r.status);
  return r;
}

// D from the two distribution functions at every pooled value.
double direct_statistic(const Samples& s, int alternative) {
  // Both distribution functions are steps that change only at observed values, so their largest
  // gap is found at one of the pooled values. It takes time quadratic in the pooled size, but
  // shares no code with the library.
  std::vector<double> pooled = s.x;
  pooled.insert(pooled.end(), s.y.begin(), s.y.end());
  // Starting from 0 keeps a one-sided D from going negative: when F lies below G throughout, the
  // greater statistic is 0.
  double best = 0;
  for (double t : pooled) {
    const auto below = [t](const std::vector<double>& v) {
      // Values equal to t are counted, so a tied group enters F and G in one step. Comparing
      // inside a tied group would give a gap that no distribution function has.
      return static_cast<double>(std::count_if(v.begin(), v.end(), [t](double u) { return u <= t; })) /
             static_cast<double>(v.size());
    };
    const double f = below(s.x), g = below(s.y);
    // Greater is F - G and less is G - F, with F belonging to x. For x = 1..4 and y = 5..9 the
    // point t = 4 has F = 1 and G = 0, so greater gives 1 and less stays 0.
    best = std::max(best, alternative == TARVIK_GREATER ? f - g
                          : alternative == TARVIK_LESS  ? g - f
                                                        : std::fabs(f - g));
  }
  return best;
}

// Returns a reference into r, hence the non-const records at the call sites; r has to outlive its
// use.
double& tail(tarvik_result& r, int alternative) {
  return alternative == TARVIK_LESS      ? r.pvalue_less
         : alternative == TARVIK_GREATER ? r.pvalue_greater
                                         : r.pvalue_two_sided;
}

struct Reference {
  const char* name;
  Formula data;
  // Whether the note of the result must mention tied values.
  bool tied;
  double p[3];  // two-sided, less, greater
};

// Printed by smirnov_api_references.py.
const Reference kReferences[] = {
    {"no shift", {30, 40, 7, 11, 3, 41, 2, 0, 2, 1}, 0, {9.99990246932520154726255e-1, 9.441384736428009441384736e-1, 8.305708034113218938215927e-1}},
    {"moderate, no ties", {30, 40, 7, 11, 3, 41, 2, 0, 2, 21}, 0, {6.353995779476066977707697e-2, 1.0, 3.177043366687112875124851e-2}},
    {"moderate, x larger", {30, 40, 7, 11, 3, 41, 2, 0, 2, -21}, 0, {7.620461024720548652763683e-2, 3.810334215776624501107535e-2, 1.0}},
    {"ties, 13 values", {100, 120, 5, 7, 2, 13, 1, 0, 1, 2}, 1, {4.466644787129155440192553e-2, 1.0, 2.490887279474323883835542e-2}},
    {"ties, x larger", {100, 120, 5, 7, 2, 13, 1, 0, 1, -3}, 1, {1.362459777647675267062648e-3, 6.507538352115770880141954e-4, 1.0}},
    {"ties, 9 values", {60, 45, 3, 4, 1, 9, 1, 0, 1, 2}, 1, {1.893601633938427465432472e-5, 1.0, 1.024032326254571186167141e-5}},
    {"unequal sizes", {7, 500, 3, 5, 0, 503, 2, 0, 2, 41}, 0, {1.220311526128004100245029e-15, 1.0, 6.101557630640020501225143e-16}},
    {"where 1 - P loses digits", {1000, 1007, 1, 1, 0, 1008, 2014, 1, 2000, 302100}, 0, {1.852155183198145115158434e-10, 1.0, 9.260775915990725575792171e-11}},
    {"far tail, no ties", {400, 400, 7, 11, 0, 401, 2, 0, 2, 421}, 0, {3.142688459793447889800377e-51, 1.0, 1.571344229896723944900188e-51}},
    {"far tail, ties, x larger", {300, 250, 7, 3, 1, 61, 1, 0, 1, -29}, 1, {1.317045903087646062951927e-30, 6.585280143194900713399771e-31, 1.0}},
    {"very far tail", {1000, 1000, 7, 11, 0, 1009, 2, 0, 2, 1521}, 0, {1.860062707178941391834011e-284, 1.0, 9.300313535894706959170055e-285}},
};

const Reference& reference(const char* name) {
  for (const Reference& ref : kReferences) {
    if (std::strcmp(ref.name, name) == 0) return ref;
  }
  // A misspelt name throws and fails the test; falling back to some row would compare against the
  // wrong numbers.
  throw std::invalid_argument(name);
}

TEST(NativeKs, ExactPValuesMatchExactPathCounts) {
  for (const Reference& ref : kReferences) {
    const Samples s = ref.data.samples();
    for (int k = 0; k < 3; ++k) {
      const int alternative = kAlternatives[k];
      tarvik_result r = call(s, options_for(TARVIK_METHOD_EXACT, alternative));
      ASSERT_EQ(r.status, TARVIK_OK) << ref.name << ": " << r.message;
      EXPECT_EQ(r.method, TARVIK_METHOD_EXACT);
      // The tolerance is relative, so it keeps its meaning in the far tail: for 1.86e-284 it is
      // about 1.9e-295, still a normal double. A result of 0 would fail, where a fixed small
      // tolerance would accept it.
      EXPECT_NEAR(r.pvalue, ref.p[k], 1e-11 * ref.p[k]) << ref.name << ", alternative " << alternative;
      EXPECT_EQ(r.pvalue_low, r.pvalue);
      EXPECT_EQ(r.pvalue_high, r.pvalue);
      EXPECT_EQ(tail(r, alternative), r.pvalue);
      // Equality to the last bit: D has to be the difference of the two quotients as doubles, with
      // no other rounding.
      EXPECT_EQ(r.statistic, direct_statistic(s, alternative)) << ref.name;
      // Compares two truths, so a note on ties is required with ties and forbidden without them.
      EXPECT_EQ(std::string(r.note).find("tied values") != std::string::npos, ref.tied) << r.note;
    }
  }
}

TEST(NativeKs, TwoSidedAgreesWithTheLegacyDistributionWithoutTies) {
  struct Case {
    int nx, ny;
    double shift;
  };
  // x_k = 2 k ny + 1 and y_k = 2 k nx + shift spread alike, never tied; the
  // legacy 1 - P(D < d) is right while p is not small.
  const Case cases[] = {{13, 17, 154.7},     {40, 40, 560},      {25, 160, 1200},
                        {25, 160, 2800},     {1, 300, 0},        {1000, 1007, 100700},
                        {2, 5001, 7001.4},   {300, 2000, 60000}, {250, 333, 16650},
                        {2500, 2500, 500000}};
  for (const Case& c : cases) {
    Samples s;
    // x takes odd whole numbers. The whole shifts are even, which makes y even, and the shifts
    // 154.7 and 7001.4 make y fractional, so no x can equal a y. The factor 2.0 moves the products
    // to double.
    for (int k = 0; k < c.nx; ++k) s.x.push_back(2.0 * k * c.ny + 1);
    for (int k = 0; k < c.ny; ++k) s.y.push_back(2.0 * k * c.nx + c.shift);
    tarvik_result r = call(s, options_for(TARVIK_METHOD_EXACT));
    ASSERT_EQ(r.status, TARVIK_OK) << r.message;
    // psmirnov2x gives P(D < d) with a strict sign, so its complement includes splits that tie
    // with the observed D, as the native p-value does.
    const double legacy = 1 - tarvik::smirnov::psmirnov2x(r.statistic, c.nx, c.ny);
    // Guards the comparison itself: above 1e-3 the subtraction from 1 leaves enough digits for a
    // relative tolerance of 1e-9. A new case with a smaller p would test the legacy round-off
    // instead.
    ASSERT_GT(legacy, 1e-3) << c.nx << " " << c.ny;
    EXPECT_NEAR(r.pvalue, legacy, 1e-9 * legacy) << c.nx << " x " << c.ny << ", D = " << r.statistic;
    EXPECT_STREQ(r.note, "");
  }
  // Where p is small, 1 - P(D < d) keeps only the digits above the
  // round-off of P: off by 2e-5 relative here, where the tail itself is
  // right to its last digits (the reference table above).
  const Reference& ref = reference("where 1 - P loses digits");
  tarvik_result r = call(ref.data.samples(), options_for(TARVIK_METHOD_EXACT));
  const double legacy = 1 - tarvik::smirnov::psmirnov2x(r.statistic, 1000, 1007);
  // Asserts that the legacy value is off here, which is what rules it out as a reference for small
  // tails. With p near 1.9e-10 the neighbouring doubles just below 1 are already about 1e-16
  // apart.
  EXPECT_GT(std::fabs(legacy - ref.p[0]), 1e-6 * ref.p[0]);
  EXPECT_NEAR(r.pvalue, ref.p[0], 1e-11 * ref.p[0]);
}

TEST(NativeKs, TheAlternativesFollowScipy) {
  // x below y: F above G, so "greater" (max(F - G)) is the small tail.
  const Samples s{{1, 2, 3, 4}, {5, 6, 7, 8, 9}};
  tarvik_result greater = call(s, options_for(TARVIK_METHOD_EXACT, TARVIK_GREATER));
  EXPECT_EQ(greater.statistic, 1);
  EXPECT_DOUBLE_EQ(greater.pvalue, 1.0 / 126);  // the one split with x all first
  tarvik_result less = call(s, options_for(TARVIK_METHOD_EXACT, TARVIK_LESS));
  // D = 0 is reached by every split, so p is 1 with no rounding.
  EXPECT_EQ(less.statistic, 0);
  EXPECT_EQ(less.pvalue, 1);
  tarvik_result both = call(s, options_for(TARVIK_METHOD_EXACT));
  // Two splits have a gap of 1: x all first and y all first.
  EXPECT_DOUBLE_EQ(both.pvalue, 2.0 / 126);
}

TEST(NativeKs, WhollyTiedSamplesGiveNoEvidence) {
  // One tied group: F and G both jump from 0 to 1 at 3, so the gap is 0 for whichever split and
  // each tail is 1.
  const Samples s{{3, 3, 3}, {3, 3}};
  for (int alternative : kAlternatives) {
    tarvik_result r = call(s, options_for(TARVIK_METHOD_EXACT, alternative));
    EXPECT_EQ(r.status, TARVIK_OK);
    EXPECT_EQ(r.statistic, 0);
    EXPECT_EQ(r.pvalue, 1);
    EXPECT_NE(std::string(r.note).find("tied values"), std::string::npos);
  }
}

TEST(NativeKs, RefusesWhatThePolicyRefuses) {
  const double good[] = {1, 2, 3};
  const double with_nan[] = {1, 2, NAN};
  const double with_inf[] = {INFINITY, 2};
  struct Case {
    const double* x;
    std::size_t nx;
    const double* y;
    std::size_t ny;
    int status;
    const char* message;
  };
  // A length of 0 is reported as an empty sample even when the pointer is null; a null pointer is
  // named as such only when the length says there is something to read. Messages about values give
  // the index from 0.
  const Case cases[] = {
      {good, 0, good, 3, TARVIK_INVALID_INPUT, "The sample x is empty; it needs at least one value."},
      {good, 3, nullptr, 0, TARVIK_INVALID_INPUT, "The sample y is empty; it needs at least one value."},
      {nullptr, 2, good, 3, TARVIK_INVALID_INPUT, "The array x is NULL."},
      {good, 3, nullptr, 2, TARVIK_INVALID_INPUT, "The array y is NULL."},
      {with_nan, 3, good, 3, TARVIK_INVALID_INPUT, "The value x[2] - nan - is not a finite number."},
      {good, 3, with_inf, 2, TARVIK_INVALID_INPUT, "The value y[0] - inf - is not a finite number."},
  };
  for (const Case& c : cases) {
    // The auto method is used on purpose: bad input has to be refused outright, with no Monte
    // Carlo answer in its place.
    tarvik_options o = options_for(TARVIK_METHOD_AUTO);
    tarvik_result r;
    tarvik_result_init(&r);
    EXPECT_EQ(tarvik_ks_2samp(c.x, c.nx, c.y, c.ny, &o, &r), c.status) << c.message;
    EXPECT_STREQ(r.message, c.message);
    EXPECT_TRUE(std::isnan(r.statistic));
    EXPECT_TRUE(std::isnan(r.pvalue));
  }
  // Past the memory limit before anything is sorted.
  std::vector<double> many(100000, 1.0);
  tarvik_options o = options_for(TARVIK_METHOD_AUTO);
  o.memory_limit = 1 << 20;
  tarvik_result r;
  tarvik_result_init(&r);
  EXPECT_EQ(tarvik_ks_2samp(many.data(), many.size(), good, 3, &o, &r), TARVIK_SIZE_LIMIT);
  EXPECT_STREQ(r.message,
               "The samples need 2 MiB of working memory, more than the memory limit of 1 MiB.");
}

// --- Monte Carlo -------------------------------------------------------------

TEST(NativeKs, MonteCarloEstimatesEveryTailFromTheSameDraws) {
  // The exact tails are about 1.4e-3 two-sided, 6.5e-4 less and 1 greater, so 200000 draws should
  // reach the less tail some 130 times.
  const Reference& ref = reference("ties, x larger");
  const Samples s = ref.data.samples();
  tarvik_options o = options_for(TARVIK_METHOD_MONTE_CARLO, TARVIK_LESS);
  o.draws = 200000;
  // The fixed seed makes the statistical checks below repeatable: they pass or fail the same way
  // on each run. Changing the seed or the way draws are made can call for a new look at them.
  o.seed = 2024;
  o.confidence_level = 0.999;
  tarvik_result r = call(s, o);
  ASSERT_EQ(r.status, TARVIK_OK) << r.message;
  EXPECT_EQ(r.method, TARVIK_METHOD_MONTE_CARLO);
  EXPECT_EQ(r.draws, o.draws);
  EXPECT_EQ(r.pvalue, r.estimate);
  // The requested alternative decides which of the three tails is copied to pvalue.
  EXPECT_EQ(r.pvalue, r.pvalue_less);
  EXPECT_EQ(r.estimate, static_cast<double>(r.exceedances) / 200000);
  EXPECT_EQ(r.statistic, direct_statistic(s, TARVIK_LESS));
  EXPECT_LE(r.pvalue_low, ref.p[1]);
  EXPECT_GE(r.pvalue_high, ref.p[1]);
  for (int k = 0; k < 3; ++k) {
    const double p = ref.p[k];
    // The standard error of a share from 200000 draws. For p = 6.5e-4 it is about 5.7e-5, so five
    // of them allow 2.9e-4. For p = 1 it is 0, and the added 1e-12 is what remains as tolerance.
    const double sigma = std::sqrt(p * (1 - p) / 200000);
    EXPECT_NEAR(tail(r, kAlternatives[k]), p, 5 * sigma + 1e-12) << kAlternatives[k];
  }
  // A split reaching the one-sided D of the smaller tail reaches the
  // two-sided one too, here where that side decides.
  EXPECT_GE(r.pvalue_two_sided, r.pvalue_less);
}

TEST(NativeKs, MonteCarloDependsOnlyOnTheSeed) {
  const Samples s = Formula{50, 70, 3, 5, 1, 23, 1, 0, 1, 2}.samples();
  tarvik_options o = options_for(TARVIK_METHOD_MONTE_CARLO);
  // Four full blocks of 1024 and 904 draws of a fifth.
  o.draws = 5000;
  // 0 is a seed like the others here: it repeats its draws and differs from seed 1.
  o.seed = 0;
  tarvik_result first = call(s, o);
  tarvik_result again = call(s, o);
  EXPECT_EQ(first.exceedances, again.exceedances);
  EXPECT_EQ(first.pvalue_less, again.pvalue_less);
  EXPECT_EQ(first.pvalue_greater, again.pvalue_greater);
  o.seed = 1;
  tarvik_result other = call(s, o);
  EXPECT_NE(first.exceedances, other.exceedances);
  // The first block of a longer run is the whole of a run of one block.
  o.seed = 0;
  o.draws = TARVIK_BLOCK_DRAWS;
  tarvik_result one = call(s, o);
  // Without this the next line could pass on a count of 0 and prove nothing.
  EXPECT_NE(one.exceedances, 0u);
  // Counts of blocks add up, so the first block alone cannot exceed the run of five that begins
  // with it.
  EXPECT_LE(one.exceedances, first.exceedances);
}

// --- Methods and control -----------------------------------------------------

Samples interleaved(int n) {
  // y first, then x, n times: max(G - F) is 1 / n, which nearly every split
  // reaches, yet the one-sided exact walk runs to the end over some n^2 / 10
  // points.
  Samples s;
  // x is odd and y even, so there are no ties, and y leads by one value at each step.
  for (int k = 0; k < n; ++k) s.x.push_back(2 * k + 1);
  for (int k = 0; k < n; ++k) s.y.push_back(2 * k);
  return s;
}

TEST(NativeKs, AutoAnswersExactlyWhenItCan) {
  const Reference& ref = reference("moderate, no ties");
  const Samples s = ref.data.samples();
  // No time limit is set, so the exact search can finish and the auto method has no reason to
  // sample.
  tarvik_result r = call(s, options_for(TARVIK_METHOD_AUTO));
  EXPECT_EQ(r.method, TARVIK_METHOD_EXACT);
  EXPECT_NEAR(r.pvalue, ref.p[0], 1e-11 * ref.p[0]);
}

TEST(NativeKs, AutoFallsBackToMonteCarloOnTheTimeLimit) {
  // Some 4 x 10^7 points of the exact walk.
  const Samples s = interleaved(20000);
  tarvik_options o = options_for(TARVIK_METHOD_AUTO, TARVIK_LESS);
  o.time_limit = 5;
  // The exact search gets 5 s x 0.001 = 5 ms, too little for that walk, and the rest of the time
  // is left for the single block of draws. A much faster walk would need a larger n to keep this
  // test on the fallback.
  o.exact_share = 0.001;
  o.draws = 1024;
  tarvik_result r = call(s, o);
  ASSERT_EQ(r.status, TARVIK_OK) << r.message;
  EXPECT_EQ(r.method, TARVIK_METHOD_MONTE_CARLO);
  EXPECT_EQ(std::string(r.note).rfind("the exact search passed its share of the time limit after ", 0), 0u)
      << r.note;
  EXPECT_EQ(r.draws, 1024u);
  // The observed statistic does not depend on the method, so it has to be right after the exact
  // search was given up.
  EXPECT_EQ(r.statistic, direct_statistic(s, TARVIK_LESS));
}

TEST(NativeKs, TheExactMethodStopsAtTheTimeLimit) {
  tarvik_options o = options_for(TARVIK_METHOD_EXACT, TARVIK_LESS);
  o.time_limit = 0.02;
  // About 3.6 x 10^8 points against 20 ms. The exact method has no fallback, so it ends with a
  // status and no p-value.
  tarvik_result r = call(interleaved(60000), o);
  EXPECT_EQ(r.status, TARVIK_TIME_LIMIT);
  EXPECT_EQ(std::string(r.message).rfind("The exact search passed the time limit of 0.02 seconds", 0), 0u)
      << r.message;
  EXPECT_TRUE(std::isnan(r.pvalue));
}

struct Progress {
  int calls = 0;
  // Starts outside the range of a fraction, so the bounds checked later cannot hold unless the
  // callback stored something.
  double last = -2;
  int cancel_after = 3;
};

int count_and_cancel(void* data, double fraction) {
  auto* p = static_cast<Progress*>(data);
  ++p->calls;
  p->last = fraction;
  // False on the first two calls, true on the third; a nonzero return is the request to cancel.
  return p->calls >= p->cancel_after;
}

TEST(NativeKs, TheProgressCallbackSeesTheWalkAndCancelsIt) {
  // Large enough, at some 6.4 x 10^8 points, for the walk to report at least three times before it
  // ends.
  const Samples s = interleaved(80000);
  Progress progress;
  tarvik_options o = options_for(TARVIK_METHOD_EXACT, TARVIK_LESS);
  o.progress = count_and_cancel;
  o.progress_data = &progress;
  tarvik_result r = call(s, o);
  EXPECT_EQ(r.status, TARVIK_CANCELLED);
  // Exactly three: the callback is not called again after it has asked to stop.
  EXPECT_EQ(progress.calls, 3);
  // By the third report the walk has moved on from its start, yet is not finished.
  EXPECT_GT(progress.last, 0);
  EXPECT_LT(progress.last, 1);
}

}  // namespace
