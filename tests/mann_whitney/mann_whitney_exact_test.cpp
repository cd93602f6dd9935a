/*
 * Checks the exact rank-sum test, both through the C entry mw_exact and by direct calls to
 * rank_tests::mann_whitney_exact, which can name the bulk walk. Small samples are compared with
 * full enumeration, large ones with binomial counts. The entry writes W and the lower, upper and
 * two-sided tails into four slots and leaves its count of arrangements in the shared frame state,
 * which therefore has to be read before another call replaces it. Other tests cover refused sizes
 * and budgets that run out, where what is left unwritten matters as much as what is written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <regex>
#include <utility>
#include <vector>

#include "frame/clock.hpp"
#include "frame/state.hpp"
#include "kernel/log_gamma.hpp"
#include "mann_whitney/oracle.hpp"
#include "rank_tests/mann_whitney.hpp"
#include "support/library.hpp"
#include "support/stack.hpp"
#include "tarvik.h"

namespace {

using namespace tarvik;
using tarvik::testing::StatusArgs;
using Vector = std::vector<double>;

// Neither a rank sum nor a probability can be negative, so a slot still holding this value was not
// written.
constexpr double kUntouched = -123;
constexpr double kVisitAll = 1, kBulk = 0;

// Every output starts at the sentinel. In the budget, slot 0 is the limit handed in and slot 1 is
// written by the entry on a run it accepts.
struct EntryCall {
  double results[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
  double budget[2] = {60, kUntouched};
  StatusArgs args;
};

// The sizes default to those of the vectors. Giving size1 or size2 makes the entry see a false
// size while the data pointers stay as they are, which is how refusals are provoked.
EntryCall call_entry(const Vector& first, const Vector& second, double visit_all,
                     double limit = 60, std::optional<double> size1 = {},
                     std::optional<double> size2 = {}) {
  EntryCall c;
  c.budget[0] = limit;
  const double n1 = size1.value_or(static_cast<double>(first.size()));
  const double n2 = size2.value_or(static_cast<double>(second.size()));
  mw_exact(first.data(), second.data(), &n1, &n2, &visit_all, c.results, c.budget, &c.args.status,
           c.args.message.data());
  return c;
}

// A budget that does not run out, for calling the routines.
frame::Budget unlimited() { return frame::Budget(1e9, frame::kWorkingMemoryCeiling); }

class MwExact : public ::testing::Test {
 protected:
  void SetUp() override { tarvik::testing::reset_library(); }
};

// In the first case the tails hold 1, 6 and 2 of the 6 sums, the two-sided one being 3 and 7. An
// empty sample leaves one arrangement, with W = 0 or 1 + 2 + 3 = 6. With all five values tied each
// midrank is 3, so every arrangement gives 9 and each tail is 1.
TEST_F(MwExact, WorkedValues) {
  const struct {
    Vector first, second;
    double w, lower, upper, two_sided;
  } cases[] = {
      // Sums 3, 4, 5, 5, 6, 7 about E = 5.
      {{1, 2}, {3, 4}, 3, 1.0 / 6, 1, 2.0 / 6},
      // W = 6 and its mirror 15 are the two-sided tail, also when the subtree
      // holding 15 is counted in bulk.
      {{1, 2, 3}, {4, 5, 6}, 6, 1.0 / 20, 1, 2.0 / 20},
      {{}, {4, 5, 6}, 0, 1, 1, 1},
      {{4, 5, 6}, {}, 6, 1, 1, 1},
      {{2, 2, 2}, {2, 2}, 9, 1, 1, 1},
  };
  for (const double visit_all : {kVisitAll, kBulk}) {
    for (const auto& c : cases) {
      const EntryCall r = call_entry(c.first, c.second, visit_all);
      SCOPED_TRACE(::testing::PrintToString(c.first) + " switch " + std::to_string(visit_all));
      EXPECT_EQ(r.results[0], c.w);
      EXPECT_DOUBLE_EQ(r.results[1], c.lower);
      EXPECT_DOUBLE_EQ(r.results[2], c.upper);
      EXPECT_DOUBLE_EQ(r.results[3], c.two_sided);
      EXPECT_EQ(r.args.status, 0);
      EXPECT_EQ(r.args.text(), "");
      EXPECT_NE(r.budget[1], kUntouched);
    }
  }
}

TEST_F(MwExact, MatchesEnumerationByEveryMethod) {
  const struct {
    Vector first, second;
  } cases[] = {
      {{1, 2, 2, 3}, {2, 3, 3, 4, 5}},
      {{1.5, 2, 2, 3, 8, 9}, {2, 3, 4, 4, 5, 6, 7, 10}},
      {{10, 11, 12, 13}, {1, 2, 3, 4, 5}},
      {{1, 4, 5, 8}, {2, 3, 6, 7}},
      {{3, 1, 4, 1, 5, 9, 2, 6}, {5, 3, 5}},
      {{0.3, 0.1, 0.7, 0.2, 0.9, 0.5, 0.8, 0.4, 0.6, 0.05},
       {0.35, 0.15, 0.75, 0.25, 0.95, 0.55, 0.85, 0.45, 0.65, 0.01}},
      {{1, 1, 1, 2, 2, 9, 9, 9}, {1, 2, 2, 2, 3, 3, 9, 9, 9, 9}},
      {{5, 6, 7, 8, 9, 10, 11}, {1, 2, 3, 4, 12, 13, 14, 15, 16}},
      {{-2, 0, 0, 7}, {0, 0, 0, 0, 0, 3}},
      {{1, 2, 3}, {4, 5, 6}},
      {{4, 5, 6}, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    const tarvik::testing::Tails t = tarvik::testing::enumerate_tails(c.first, c.second);
    // 2.0 and 1.5 are neither of the two named switch values; they must give the same results.
    for (const double visit_all : {kVisitAll, kBulk, 2.0, 1.5}) {
      const EntryCall r = call_entry(c.first, c.second, visit_all);
      SCOPED_TRACE(::testing::PrintToString(c.first) + " switch " + std::to_string(visit_all));
      EXPECT_EQ(r.results[0], t.w);
      // Exact equality is fair here: both sides divide the same small whole counts, so they round
      // alike.
      EXPECT_EQ(r.results[1], t.lower / t.total);
      EXPECT_EQ(r.results[2], t.upper / t.total);
      EXPECT_EQ(r.results[3], t.two_sided / t.total);
      EXPECT_EQ(frame::state().accum_total, t.total);
    }
    // The bulk walk, which the entry reaches only past the memory ceiling.
    frame::Budget budget = unlimited();
    const rank_tests::MannWhitneyExact bulk = rank_tests::mann_whitney_exact(
        c.first, c.second, rank_tests::MannWhitneyMethod::bulk_enumeration, budget);
    // Tallies are compared as counts, not ratios, so an error common to a tail and the total could
    // not cancel out.
    EXPECT_EQ(bulk.w, t.w);
    EXPECT_EQ(bulk.tallies.total, t.total);
    EXPECT_EQ(bulk.tallies.lower, t.lower);
    EXPECT_EQ(bulk.tallies.upper, t.upper);
    EXPECT_EQ(bulk.tallies.two_sided, t.two_sided);
  }
}

TEST_F(MwExact, BulkCountsAreExactBinomials) {
  // C(20, 10) arrangements, nearly all counted in subtrees of up to C(19, 8).
  Vector first, second;
  for (int i = 0; i < 10; ++i) first.push_back(i);
  for (int i = 10; i < 20; ++i) second.push_back(i);
  frame::Budget budget = unlimited();
  const rank_tests::RankSumTallies t =
      rank_tests::mann_whitney_exact(first, second, rank_tests::MannWhitneyMethod::bulk_enumeration,
                                     budget)
          .tallies;
  // The first sample holds the ten lowest ranks, so W = 55 is the least sum: one arrangement lies
  // in the lower tail and all lie in the upper. The two-sided tail adds the mirror, 11 + ... + 20
  // = 155.
  EXPECT_EQ(t.total, 184756);
  EXPECT_EQ(t.lower, 1);
  EXPECT_EQ(t.upper, 184756);
  EXPECT_EQ(t.two_sided, 2);
}

TEST_F(MwExact, DeepWalkRunsOnAHostThreadStack) {
  // n1 = 500: 501 levels. The first sample lies below the second, so nearly
  // every subtree is counted in bulk and the walk is quick.
  Vector first, second;
  for (int i = 0; i < 500; ++i) first.push_back(i);
  for (int i = 500; i < 1000; ++i) second.push_back(i);
  rank_tests::RankSumTallies walk;
  EntryCall r;
  // Both the walk and the entry run on the limited stack, so a frame that grew too large per level
  // would overflow here. The results are carried out by reference and checked afterwards on the
  // normal stack.
  tarvik::testing::run_on_stack(tarvik::testing::kHostStack, [&] {
    frame::Budget budget = unlimited();
    walk = rank_tests::mann_whitney_exact(first, second,
                                          rank_tests::MannWhitneyMethod::bulk_enumeration, budget)
               .tallies;
    r = call_entry(first, second, kBulk);
  });
  EXPECT_EQ(r.args.status, 0);
  EXPECT_EQ(r.results[0], 500.0 * 501 / 2);
  // One arrangement in C(1000, 500), about 3.7e-300, and its mirror.
  const double log_ways = kernel::log_gamma(1001) - 2 * kernel::log_gamma(501);
  // Compared as logarithms, because against a value near 1e-300 any ordinary absolute tolerance
  // would accept zero. The ratio two lines on avoids the same trap.
  EXPECT_NEAR(std::log(r.results[1]), -log_ways, 1e-8);
  EXPECT_EQ(r.results[2], 1);
  EXPECT_NEAR(r.results[3] / r.results[1], 2, 1e-12);
  EXPECT_EQ(walk.lower, 1);
  EXPECT_EQ(walk.two_sided, 2);
  EXPECT_NEAR(walk.total / frame::state().accum_total, 1, 1e-12);
}

TEST_F(MwExact, RefusedSizesWriteOnlyStatusAndMessage) {
  // Long enough for the sizes near the limit, but far shorter than the 2147483647 claimed below,
  // so that size must be refused before any element is read. Its sum with 5 also passes the 32-bit
  // range and must still print correctly. A size of -4.5 is cut towards zero and reported as -4.
  const Vector values(1001, 1.0);
  const struct {
    double n1, n2, status;
    const char* message;
  } cases[] = {
      {500, 501, 8, "The number of elements - 1001.000000 - exceeds 1000."},
      {2147483647, 5, 8, "The number of elements - 2147483652.000000 - exceeds 1000."},
      {-2, 5, 1, "The number of elements - -2 - is negative."},
      {5, -4.5, 1, "The number of elements - -4 - is negative."},
      {-1, 0, 1, "The number of elements - -1 - is negative."},
  };
  for (const auto& c : cases) {
    const EntryCall r = call_entry(values, values, kBulk, 60, c.n1, c.n2);
    EXPECT_EQ(r.args.status, c.status);
    EXPECT_EQ(r.args.text(), c.message);
    for (double x : r.results) EXPECT_EQ(x, kUntouched);
    EXPECT_EQ(r.budget[1], kUntouched);
  }
  // A thousand elements run.
  const EntryCall ok = call_entry(values, values, kVisitAll, 60, 1, 999);
  EXPECT_EQ(ok.args.status, 0);
  EXPECT_EQ(frame::state().accum_total, 1000);
}

// regex_match needs the whole text to fit, the two spaces and the final newline included. The
// optional minus sign admits negative limits.
const std::regex kTimeOut("Maximum time of -?[0-9]+\\.[0-9]{6} seconds exceeded\\.  Job aborted\n");

TEST_F(MwExact, NegativeLimitStopsBeforeAnyArrangement) {
  // A negative limit is already exceeded when no time has passed. W is still written, 1 + 2 = 3 or
  // 0 for the empty sample, since it does not depend on the counting.
  for (const Vector& first : {Vector{1, 2}, Vector{}}) {
    const EntryCall r = call_entry(first, {3, 4}, kBulk, -1);
    EXPECT_EQ(r.args.status, 7);
    EXPECT_TRUE(std::regex_match(r.args.text(), kTimeOut)) << r.args.text();
    EXPECT_EQ(r.results[0], first.empty() ? 0 : 3);
    EXPECT_TRUE(std::isnan(r.results[1]));  // 0/0: nothing was counted
    EXPECT_EQ(frame::state().accum_total, 0);
  }
}

TEST_F(MwExact, BudgetRunningOutEndsTheWalk) {
  double record[2] = {0, static_cast<double>(frame::clock_ticks()) - 8000};
  frame::Budget past(record);
  const rank_tests::MannWhitneyExact exact =
      rank_tests::mann_whitney_exact(Vector{1, 2, 3}, Vector{4, 5, 6},
                                     rank_tests::MannWhitneyMethod::bulk_enumeration, past);
  // The outcome names the time limit and keeps the observed W, but no arrangement has been
  // tallied.
  EXPECT_EQ(exact.ending.end, frame::End::time_limit);
  EXPECT_GE(exact.ending.elapsed, 8);
  EXPECT_EQ(exact.w, 6);
  EXPECT_EQ(exact.tallies.total, 0);

  // C(40, 20), about 1.4e11 arrangements one by one: far more than a clock
  // tick's worth. A zero limit stops the walk part way, results written.
  frame::clear_status();
  Vector first, second;
  for (int i = 0; i < 20; ++i) {
    first.push_back(2 * i);
    second.push_back(2 * i + 1);
  }
  const EntryCall r = call_entry(first, second, kVisitAll, 0);
  EXPECT_EQ(r.args.status, 7);
  EXPECT_TRUE(std::regex_match(r.args.text(), kTimeOut)) << r.args.text();
  // The first sample holds the odd ranks 1, 3, ..., 39, whose sum is 20 * 20 = 400. The total must
  // stay below C(40, 20), which shows that the walk did not finish.
  EXPECT_EQ(r.results[0], 400);
  EXPECT_LT(frame::state().accum_total, 137846528820.0);
}

// The counting tests the budget as it goes: a zero limit stops both engines
// part way (each takes far longer than a clock tick at these sizes).
TEST_F(MwExact, BudgetRunningOutEndsTheCounting) {
  Vector untied_first, untied_second, tied_first, tied_second;
  for (int i = 0; i < 500; ++i) {
    untied_first.push_back(2 * i);
    untied_second.push_back(2 * i + 1);
  }
  // Only ten and eleven distinct values among 600 elements, so ties are certain and the engine for
  // untied ranks, which is given sizes alone, cannot serve.
  for (int i = 0; i < 300; ++i) {
    tied_first.push_back(i % 10);
    tied_second.push_back((i * 7 + 3) % 11);
  }
  for (const auto& [first, second] : {std::pair{untied_first, untied_second}, std::pair{tied_first, tied_second}}) {
    const EntryCall r = call_entry(first, second, kBulk, 0);
    EXPECT_EQ(r.args.status, 7);
    EXPECT_TRUE(std::regex_match(r.args.text(), kTimeOut)) << r.args.text();
    // Unlike the walk, which may leave a partial total, a counting that is stopped reports no
    // arrangements at all.
    EXPECT_EQ(frame::state().accum_total, 0);
  }
}

}  // namespace
