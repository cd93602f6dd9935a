/*
 * Runs the Monte Carlo chi-square entry through its pointer arguments and checks the estimate, the
 * statistic, the status and the message it leaves. Calls go through one helper that presets the
 * outputs to a sentinel, so a test can tell a written slot from an untouched one. Estimates are
 * checked against a replay of the same random draws, against an exact probability, and against
 * cases with a known answer. The generator choice is library-wide state, so the fixture resets the
 * library before each test and the test then selects a generator before its calls.
 */
#include "goodness_of_fit/chisq_mc.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <regex>
#include <vector>

#include "frame/counts.hpp"
#include "frame/state.hpp"
#include "goodness_of_fit/chisq_statistic.hpp"
#include "kernel/sampling.hpp"
#include "kernel/tolerance.hpp"
#include "support/library.hpp"
#include "tarvik.h"

namespace {

using namespace tarvik;
using tarvik::testing::StatusArgs;
using Vector = std::vector<double>;

// Neither an estimate, a fraction in 0..1 or NaN, nor a sum of squares over positive expected
// counts can equal this, so a slot still holding it was not written.
constexpr double kUntouched = -123;

struct EntryCall {
  double results[2] = {kUntouched, kUntouched};
  double budget[2] = {60, kUntouched};
  StatusArgs args;
};

EntryCall call_entry(const Vector& observed, const Vector& proportions, double draws, double seed,
                     double limit = 60, std::optional<double> categories = {}) {
  EntryCall c;
  c.budget[0] = limit;
  // The category count travels apart from the vectors, so a test can claim a count that differs
  // from their length, such as 1000 of 1001 elements or -1.
  const double k = categories.value_or(static_cast<double>(observed.size()));
  chisq_mc(observed.data(), proportions.data(), &k, c.results, &draws, &seed, c.budget,
           &c.args.status, c.args.message.data());
  return c;
}

class ChisqMc : public ::testing::Test {
 protected:
  void SetUp() override { tarvik::testing::reset_library(); }
  static void select(double choice) { randtype(&choice); }
};

// The estimate from the draws themselves: generators seeded as the entry
// seeds them, one multinomial vector per draw.
double replayed_estimate(std::int32_t choice, double seed, const Vector& observed,
                         const Vector& p, int draws) {
  // Seeded once and then carried through all draws: each vector depends on the random numbers used
  // up by the ones before it.
  kernel::Generators g;
  g.choice = choice;
  kernel::seed_generators(g, tarvik::frame::to_count(seed));
  // The tolerance lowers the bar slightly, so a draw that ties with the observed statistic still
  // counts when rounding leaves it a little below.
  const double reach = gof::chisq_statistic(observed, p) - kernel::statistic_tolerance();
  double n = 0;
  for (double o : observed) n += o;
  Vector sample(observed.size());
  int extreme = 0;
  for (int i = 0; i < draws; ++i) {
    kernel::multinomial_draw(g, static_cast<std::int32_t>(n), p, sample);
    if (gof::chisq_statistic(sample, p) >= reach) ++extreme;
  }
  return static_cast<double>(extreme) / draws;
}

TEST_F(ChisqMc, DrawsTheMultinomialVectorsOfItsSeed) {
  const struct {
    Vector observed, proportions;
    double seed;
  } cases[] = {
      {{0, 3, 7}, {0.2, 0.3, 0.5}, 17},
      {{7, 3, 0}, {0.5, 0.3, 0.2}, -4},
      {{5, 5}, {1, 1}, 3},  // drawn scaled to 1, tested unscaled
      {{2, 0, 9, 1}, {0.3, 0.1, 0.4, 0.2}, 99},
  };
  for (const std::int32_t choice : {1, 2}) {
    for (const auto& c : cases) {
      // Reset for each case, not just each test, so that the total of 500 checked below comes from
      // this call alone; the generator is selected after it.
      tarvik::testing::reset_library();
      select(choice);
      const EntryCall r = call_entry(c.observed, c.proportions, 500, c.seed);
      SCOPED_TRACE(::testing::PrintToString(c.observed) + " generator " + std::to_string(choice));
      // Exact equality holds only while the entry and the replay use the random stream in the same
      // order and count the same draws as extreme.
      EXPECT_EQ(r.results[0], replayed_estimate(choice, c.seed, c.observed, c.proportions, 500));
      EXPECT_EQ(r.results[1], gof::chisq_statistic(c.observed, c.proportions));
      EXPECT_EQ(r.args.status, 0);
      EXPECT_EQ(r.args.text(), "");
      EXPECT_EQ(frame::state().accum_total, 500);
    }
  }
}

TEST_F(ChisqMc, SameSeedSameEstimate) {
  select(2);
  const EntryCall a = call_entry({4, 1, 6, 2}, {0.25, 0.25, 0.25, 0.25}, 2000, 5);
  const EntryCall b = call_entry({4, 1, 6, 2}, {0.25, 0.25, 0.25, 0.25}, 2000, 5);
  EXPECT_EQ(a.results[0], b.results[0]);
  const EntryCall other = call_entry({4, 1, 6, 2}, {0.25, 0.25, 0.25, 0.25}, 2000, 6);
  // Estimates are multiples of 1/2000, so two seeds could coincide by chance; with fixed seeds the
  // outcome is the same on every run.
  EXPECT_NE(a.results[0], other.results[0]);
}

TEST_F(ChisqMc, EstimateIsCloseToTheExactValue) {
  select(2);
  const Vector observed = {0, 3, 7}, proportions = {0.2, 0.3, 0.5};
  const double draws = 40000;
  const EntryCall r = call_entry(observed, proportions, draws, 2024);
  const double exact = 0.2585113750;
  // Four standard errors of a proportion: sqrt(0.2585 * 0.7415 / 40000) is about 0.0022, so the
  // estimate may be off by about 0.0088.
  EXPECT_NEAR(r.results[0], exact, 4 * std::sqrt(exact * (1 - exact) / draws));
}

TEST_F(ChisqMc, EdgeCases) {
  select(2);
  // No draws: 0/0.
  for (const double draws : {0.0, -5.0}) {
    const EntryCall r = call_entry({5, 0, 5}, {0.5, 0.3, 0.2}, draws, 1);
    EXPECT_TRUE(std::isnan(r.results[0]));
    // The statistic is delivered even without draws: expected counts 5, 3, 2 give 0 + 9/3 + 9/2 =
    // 7.5.
    EXPECT_EQ(r.results[1], 7.5);
    EXPECT_EQ(r.args.status, 0);
  }
  // Observed equal to expected: every draw reaches X = 0.
  EXPECT_EQ(call_entry({10, 20, 30}, {1.0 / 6, 1.0 / 3, 0.5}, 300, 1).results[0], 1);
  // No categories: every draw is the empty vector.
  const EntryCall none = call_entry({}, {}, 10, 1);
  EXPECT_EQ(none.results[0], 1);
  EXPECT_EQ(none.results[1], 0);
}

TEST_F(ChisqMc, CategoryLimit) {
  select(2);
  // One element more than the limit, so the refused count of 1001 still matches real storage. With
  // 1000 categories the proportions sum to 1 and each expected count is 1.
  const Vector ones(1001, 1.0), equal(1001, 1.0 / 1000);
  const EntryCall ok = call_entry(ones, equal, 3, 1, 60, 1000);
  EXPECT_EQ(ok.args.status, 0);
  EXPECT_NE(ok.results[0], kUntouched);

  const struct {
    double k;
    const char* message;
  } refused[] = {
      {1001, "The number of elements - 1001 - exceeds 1000."},
      {-1, "The number of categories - -1 - is negative."},
  };
  for (const auto& c : refused) {
    const EntryCall r = call_entry(ones, equal, 3, 1, 60, c.k);
    EXPECT_EQ(r.args.status, 1);
    EXPECT_EQ(r.args.text(), c.message);
    EXPECT_EQ(r.results[0], kUntouched);
    EXPECT_EQ(r.results[1], kUntouched);
    // A refused call leaves the second budget slot alone as well as the results.
    EXPECT_EQ(r.budget[1], kUntouched);
  }
}

// The whole message must match, including its final newline; the optional minus sign admits the
// limit of -1.
const std::regex kTimeOut("Maximum time of -?[0-9]+\\.[0-9]{6} seconds exceeded\\.  Job aborted\n");

TEST_F(ChisqMc, TimeOutStopsWithoutResults) {
  select(2);
  // A negative limit fails before the first draw; a zero limit once a tick
  // has passed, long before these draws are done.
  for (const double limit : {-1.0, 0.0}) {
    const EntryCall r = call_entry({30, 50, 20}, {0.3, 0.5, 0.2}, 1e9, 1, limit);
    EXPECT_EQ(r.args.status, 7);
    EXPECT_TRUE(std::regex_match(r.args.text(), kTimeOut)) << r.args.text();
    EXPECT_EQ(r.results[0], kUntouched);
    EXPECT_EQ(r.results[1], kUntouched);
  }
  EXPECT_EQ(frame::state().status_code, 0);  // delivered straight to the caller
}

}  // namespace
