/*
 * Checks mw_mc, which estimates the rank-sum tails from random rearrangements. The caller supplies
 * W, the number of draws and the seed, and the entry returns the upper, lower and two-sided
 * proportions followed by W, an order that differs from mw_exact. The generator is chosen
 * beforehand through randtype and remains in the library's state, so each test resets the library
 * and then selects one. Results are compared with a replay of the same draws, with exact tails and
 * with cases whose answer is certain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <regex>
#include <vector>

#include "frame/state.hpp"
#include "kernel/sampling.hpp"
#include "mann_whitney/oracle.hpp"
#include "support/library.hpp"
#include "tarvik.h"

namespace {

using namespace tarvik;
using tarvik::testing::StatusArgs;
using Vector = std::vector<double>;

// No proportion or rank sum is negative, so this value marks a slot that was left alone.
constexpr double kUntouched = -123;

struct EntryCall {
  double results[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
  double budget[2] = {60, kUntouched};
  StatusArgs args;
};

// Setting n1 or n2 claims a size other than the vector's own, which the refusal test needs.
struct Input {
  Vector first, second;
  std::optional<double> n1 = {}, n2 = {};  // the sizes of the samples when not given
};

EntryCall call_entry(Input in, double w, double draws, double seed, double limit = 60) {
  EntryCall c;
  c.budget[0] = limit;
  const double n1 = in.n1.value_or(static_cast<double>(in.first.size()));
  const double n2 = in.n2.value_or(static_cast<double>(in.second.size()));
  const double ignored = 0;
  mw_mc(in.first.data(), in.second.data(), &w, &n1, &n2, &ignored, c.results, &draws, &seed,
        c.budget, &c.args.status, c.args.message.data());
  return c;
}

// The pooled ranks list the first sample's elements first, so W is the sum of the leading ones.
double observed_w(const Vector& first, const Vector& second) {
  const Vector ranks = tarvik::testing::pooled_ranks(first, second);
  double w = 0;
  for (std::size_t i = 0; i < first.size(); ++i) w += ranks[i];
  return w;
}

class MwMc : public ::testing::Test {
 protected:
  void SetUp() override { tarvik::testing::reset_library(); }
  static void select(double choice) { randtype(&choice); }
};

TEST_F(MwMc, DrawsTheFullPermutationsOfItsSeed) {
  const Vector first = {1.2, 3.4, 3.4, 0.5, 7}, second = {2, 3.4, 9, 0.1, 5, 5, 6};
  const double w = observed_w(first, second);
  for (const std::int32_t choice : {1, 2}) {
    // The fixture resets only once per test, so the loop resets again to keep the first
    // generator's state out of the second round.
    tarvik::testing::reset_library();
    select(choice);
    const EntryCall r = call_entry({first, second}, w, 400, 31);

    // The same draws replayed: a permutation of all N positions per draw, its
    // first n1 taken as the first sample.
    kernel::Generators g;
    g.choice = choice;
    kernel::seed_generators(g, 31);
    const Vector ranks = tarvik::testing::pooled_ranks(first, second);
    const tarvik::testing::TailCounter counter(w, first.size(), ranks.size());
    tarvik::testing::Tails t;
    std::vector<std::int32_t> perm(ranks.size());
    for (int i = 0; i < 400; ++i) {
      kernel::random_permutation(g, static_cast<std::int32_t>(perm.size()), perm);
      double s = 0;
      for (std::size_t j = 0; j < first.size(); ++j) s += ranks[static_cast<std::size_t>(perm[j])];
      counter.count(s, t);
    }
    SCOPED_TRACE("generator " + std::to_string(choice));
    // Slot 0 is the upper tail and slot 1 the lower. Both sides divide equal whole counts by 400,
    // so the quotients match exactly.
    EXPECT_EQ(r.results[0], t.upper / 400);
    EXPECT_EQ(r.results[1], t.lower / 400);
    EXPECT_EQ(r.results[2], t.two_sided / 400);
    EXPECT_EQ(r.results[3], w);
    EXPECT_EQ(r.args.status, 0);
    EXPECT_EQ(r.args.text(), "");
    EXPECT_EQ(frame::state().accum_total, 400);
  }
}

TEST_F(MwMc, SameSeedSameResults) {
  select(2);
  const Input in{{1, 5, 2, 8}, {3, 4, 6, 7, 9}};
  const EntryCall a = call_entry(in, 12, 1000, 77);
  // The second call must start again from its seed and not carry on with the stream the first one
  // left.
  const EntryCall b = call_entry(in, 12, 1000, 77);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.results[i], b.results[i]);
}

TEST_F(MwMc, EstimatesAreCloseToTheExactTails) {
  select(2);
  const Vector first = {1, 3, 3, 6, 8, 9, 11, 14}, second = {2, 4, 5, 7, 10, 12, 13, 15, 16, 17, 18};
  const tarvik::testing::Tails exact = tarvik::testing::enumerate_tails(first, second);
  const double draws = 20000;
  const EntryCall r = call_entry({first, second}, exact.w, draws, 4242);
  const double tails[] = {exact.upper / exact.total, exact.lower / exact.total,
                          exact.two_sided / exact.total};
  for (int i = 0; i < 3; ++i) {
    // Four standard errors of a proportion: for a tail of 0.5 and 20000 draws, 4 * sqrt(0.25 /
    // 20000) is about 0.014. The small addend leaves room for rounding when a tail is 0 or 1 and
    // the error vanishes. As the seed is fixed, the outcome does not vary from run to run.
    EXPECT_NEAR(r.results[i], tails[i], 4 * std::sqrt(tails[i] * (1 - tails[i]) / draws) + 1e-12);
  }
}

TEST_F(MwMc, EdgeCases) {
  select(2);
  // No draws: 0/0, W still echoed.
  const EntryCall none = call_entry({{1, 2}, {3}}, 3, 0, 1);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isnan(none.results[i]));
  EXPECT_EQ(none.results[3], 3);
  // An empty first sample: every S is 0 = W = E.
  const EntryCall empty = call_entry({{}, {1, 2, 3}}, 0, 50, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(empty.results[i], 1);
  // All tied: every S is E.
  const EntryCall tied = call_entry({{4, 4, 4}, {4, 4}}, 9, 50, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tied.results[i], 1);
  // W is used as given, not recomputed.
  const EntryCall far = call_entry({{1, 2}, {3, 4}}, 100, 50, 1);
  EXPECT_EQ(far.results[0], 0);
  EXPECT_EQ(far.results[1], 1);
  EXPECT_EQ(far.results[3], 100);
}

TEST_F(MwMc, RefusedSizesWriteOnlyStatusAndMessage) {
  select(2);
  const Vector values(1001, 1.0);
  const struct {
    double n1, n2, status;
    const char* message;
  } cases[] = {
      {1, 1000, 8, "The number of elements - 1001.000000 - exceeds 1000."},
      {-1, 3, 1, "The number of elements - -1 - is negative."},
  };
  for (const auto& c : cases) {
    const EntryCall r = call_entry({values, values, c.n1, c.n2}, 1, 10, 1);
    EXPECT_EQ(r.args.status, c.status);
    EXPECT_EQ(r.args.text(), c.message);
    for (double x : r.results) EXPECT_EQ(x, kUntouched);
    EXPECT_EQ(r.budget[1], kUntouched);
  }
  // The limit is on both samples together: 500 + 500 is accepted, while 1 + 1000 above is refused.
  const EntryCall ok = call_entry({values, values, 500, 500}, 1, 5, 1);
  EXPECT_EQ(ok.args.status, 0);
  EXPECT_EQ(frame::state().accum_total, 5);
}

const std::regex kTimeOut("Maximum time of -?[0-9]+\\.[0-9]{6} seconds exceeded\\.  Job aborted\n");

// Two thousand million draws cannot finish before the clock moves, so a limit of zero stops the
// run as surely as a negative one. Here even W is not echoed, unlike mw_exact, which writes its
// results on a time-out.
TEST_F(MwMc, TimeOutStopsWithoutResults) {
  select(2);
  for (const double limit : {-1.0, 0.0}) {
    const EntryCall r = call_entry({{1, 2, 3}, {4, 5, 6}}, 6, 2e9, 1, limit);
    EXPECT_EQ(r.args.status, 7);
    EXPECT_TRUE(std::regex_match(r.args.text(), kTimeOut)) << r.args.text();
    for (double x : r.results) EXPECT_EQ(x, kUntouched);
  }
  // The status reaches the caller through the arguments, while the code kept in the library's
  // state must be back at zero after the call.
  EXPECT_EQ(frame::state().status_code, 0);
}

}  // namespace
