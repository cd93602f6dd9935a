/*
 * Checks the exact chi-square goodness-of-fit test, both through the C entry point and through the
 * gof function beneath it. Results are held against worked values, a brute-force enumeration and a
 * plain recursive search kept here as a reference. The remaining tests cover odd and refused
 * input, deep searches, and a time budget that runs out. Library status and the budget's start are
 * shared state, so the fixture resets both before each test.
 */
#include "goodness_of_fit/chisq_exact.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <regex>
#include <vector>

#include "frame/clock.hpp"
#include "frame/state.hpp"
#include "goodness_of_fit/chisq_statistic.hpp"
#include "goodness_of_fit/oracle.hpp"
#include "kernel/log_gamma.hpp"
#include "kernel/sampling.hpp"
#include "kernel/tolerance.hpp"
#include "support/library.hpp"
#include "support/stack.hpp"
#include "tarvik.h"

namespace {

using namespace tarvik;
using tarvik::testing::brute_force_p;
using tarvik::testing::StatusArgs;
using Vector = std::vector<double>;

// Preset in the output slots, so that a test can tell a slot the call wrote from one it left
// alone.
constexpr double kUntouched = -123;

// The results come back as subtree count, p-value and statistic. The budget is the limit in
// seconds followed by the start ticks, which the entry point fills in.
struct EntryCall {
  double results[3] = {kUntouched, kUntouched, kUntouched};
  double budget[2] = {60, kUntouched};
  StatusArgs args;
};

// The category count is passed apart from the vectors so that a test can hand over a size that is
// fractional, negative or too large.
EntryCall call_entry(const Vector& observed, const Vector& proportions, double k,
                     double limit = 60) {
  EntryCall c;
  c.budget[0] = limit;
  chisq_exact(observed.data(), proportions.data(), &k, c.results, c.budget, &c.args.status,
              c.args.message.data());
  return c;
}

EntryCall call_entry(const Vector& observed, const Vector& proportions) {
  return call_entry(observed, proportions, static_cast<double>(observed.size()));
}

class ChisqExact : public ::testing::Test {
 protected:
  void SetUp() override {
    tarvik::testing::reset_library();
    budget_.start();
  }

  // The budget is built over this array, so the array must be declared first: members are
  // initialised in the order of their declaration.
  double record_[2] = {60, 0};
  frame::Budget budget_{record_};
};

TEST_F(ChisqExact, WorkedValues) {
  // For {0, 3, 7} the total is 10 and the expected counts are 2, 3 and 5, so the statistic is 4/2
  // + 0 + 4/5 = 2.8. For {4} against 0.5 the expected count is 2, giving 4/2 = 2 and a p-value of
  // 0.5^4 = 0.0625.
  const struct {
    Vector observed, proportions;
    double subtrees, p_value, statistic;
  } cases[] = {
      {{0, 3, 7}, {0.2, 0.3, 0.5}, 6, 0.2585114, 2.8},
      // Listed in descending order of proportion: the same search, the same
      // answer.
      {{7, 3, 0}, {0.5, 0.3, 0.2}, 6, 0.2585114, 2.8},
      {{3, 0, 7}, {0.3, 0.2, 0.5}, 6, 0.2585114, 2.8},
      // One category: the only vector is the observed one, probability p^n.
      {{4}, {0.5}, 0, 0.0625, 2},
      // Observed equal to expected: the root is accepted whole.
      {{10, 20, 30}, {1.0 / 6, 1.0 / 3, 0.5}, 1, 1, 0},
  };
  for (const auto& c : cases) {
    const EntryCall r = call_entry(c.observed, c.proportions);
    EXPECT_EQ(r.results[0], c.subtrees);
    // Half a unit in the seventh decimal, the precision to which the expected p-values are
    // written.
    EXPECT_NEAR(r.results[1], c.p_value, 5e-8);
    EXPECT_NEAR(r.results[2], c.statistic, 1e-12);
    EXPECT_EQ(r.args.status, 0);
    EXPECT_EQ(r.args.text(), "");
    EXPECT_NE(r.budget[1], kUntouched);  // the start ticks
  }
}

TEST_F(ChisqExact, MatchesEnumerationInEveryCategoryOrder) {
  const struct {
    Vector observed, proportions;
  } cases[] = {
      {{0, 3, 7}, {0.2, 0.3, 0.5}},
      {{5, 0, 5}, {0.5, 0.3, 0.2}},
      {{2, 2, 2, 2}, {0.1, 0.2, 0.3, 0.4}},
      {{6, 0, 1, 1}, {0.1, 0.2, 0.3, 0.4}},
      {{0, 0, 9, 0}, {0.4, 0.3, 0.2, 0.1}},
      {{1, 4, 2, 5}, {0.25, 0.25, 0.25, 0.25}},  // all tied
      {{3, 1, 0, 8}, {0.3, 0.1, 0.3, 0.3}},      // some tied
      {{2, 5, 3}, {1, 2, 3}},                    // not summing to 1 (no p-value)
      {{1, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}},  // every vector as extreme
      {{4, 1, 0, 2, 3}, {0.05, 0.15, 0.2, 0.25, 0.35}},
      {{0, 12}, {0.7, 0.3}},
  };
  for (const auto& c : cases) {
    const double exact = brute_force_p(c.observed, c.proportions);
    std::vector<std::size_t> order(c.observed.size());
    // next_permutation visits every order only when it starts from the sorted one. Permuting
    // indices rather than values keeps tied categories distinct, so six categories give 720 calls.
    std::iota(order.begin(), order.end(), std::size_t{0});
    double first_subtrees = -1;
    do {
      Vector o, p;
      for (std::size_t i : order) {
        o.push_back(c.observed[i]);
        p.push_back(c.proportions[i]);
      }
      const EntryCall r = call_entry(o, p);
      SCOPED_TRACE(::testing::PrintToString(o) + " against " + ::testing::PrintToString(p));
      // Proportions such as {1, 2, 3} are not scaled to sum to 1, so the summed value can pass 1;
      // the tolerance then becomes relative.
      EXPECT_NEAR(r.results[1], exact, 1e-9 * std::max(1.0, exact));
      EXPECT_EQ(r.results[2], gof::chisq_statistic(o, p));
      if (first_subtrees < 0) first_subtrees = r.results[0];
      // The amount of search work must not depend on the order in which the caller lists the
      // categories.
      EXPECT_EQ(r.results[0], first_subtrees);
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

// The search as the plain recursion over per-level copies of the vector, with
// the statistic and the probabilities recomputed whole at every step; the
// categories come in ascending order. The routine must give its results to
// the last bit.
struct PlainSearch {
  Vector p;
  double observed = 0, reach = 0;
  int n = 0;
  double subtrees = 0, p_value = 0;
  int respread = 0;  // whole-subtree spreads that do not sum back to n

  // Categories before d are fixed in v and those from d on must be 0, so that r = n - s is what is
  // still to be placed.
  void step(const Vector& v, std::size_t d) {
    const std::size_t k = v.size();
    Vector l = v;
    int s = 0;
    for (double x : v) s += static_cast<int>(x);
    const int r = n - s;
    // The last category has no choice but to take the whole remainder, so this is a single
    // complete vector.
    if (d + 1 == k) {
      l[d] = r;
      if (gof::chisq_statistic(l, p) >= reach) p_value += kernel::multinomial_probability(l, p);
      return;
    }
    // Putting the whole remainder on the smallest proportion left gives the largest statistic in
    // this subtree. If even that falls short of reach, no vector below can count. This holds only
    // while the proportions ascend.
    l[d] = r;
    if (reach > gof::chisq_statistic(l, p)) return;
    l = v;
    double merged = 0;
    for (std::size_t i = d; i < k; ++i) merged += p[i];
    double total = 0;
    // Spreading the remainder in proportion gives the smallest statistic any completion could
    // have. At the root, 10 trials over {0.2, 0.3, 0.5} become {2, 3, 5} with statistic 0.
    for (std::size_t i = d; i < k; ++i) l[i] = r * p[i] / merged;
    for (double x : l) total += x;
    // Rounding in the products and quotients can make the spread miss n by a few last bits. The
    // test needs at least one such case.
    if (total != n) ++respread;
    // Every completion is extreme enough, so the subtree is counted whole by merging categories d
    // onward into one. With 3 of 10 trials fixed on a share of 0.2, that is the probability of {3,
    // 7} under {0.2, 0.8}.
    if (gof::chisq_statistic(l, p) > reach) {
      subtrees += 1;
      Vector head(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(d + 1));
      Vector head_p(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(d + 1));
      head[d] = r;
      head_p[d] = merged;
      p_value += kernel::multinomial_probability(head, head_p);
      return;
    }
    // The spread overwrote the entries after d, and the recursion needs them back at 0.
    l = v;
    // The order of m fixes the order in which probabilities are added, and so the last bits of the
    // p-value.
    for (int m = 0; m <= r; ++m) {
      l[d] = m;
      step(l, d + 1);
    }
  }
};

TEST_F(ChisqExact, DepthFirstSearchEqualsThePlainSearchToTheLastBit) {
  const struct {
    Vector observed, proportions;  // proportions ascending
  } cases[] = {
      {{0, 3, 7}, {0.2, 0.3, 0.5}},
      {{3, 1, 4, 1, 5}, {0.1, 0.15, 0.2, 0.25, 0.3}},
      {{9, 2, 6, 5, 3, 5}, {0.07, 0.11, 0.13, 0.17, 0.23, 0.29}},
      {{1, 7, 0, 2, 9, 4, 6}, {0.1, 0.1, 0.1, 0.1, 0.2, 0.2, 0.2}},
      {{12, 3, 8, 0}, {0.1, 0.3, 0.3, 0.3}},
      {{2.5, 3, 7.9}, {0.2, 0.3, 0.5}},  // fractional counts: n = 13
  };
  int respread = 0;
  for (const auto& c : cases) {
    PlainSearch plain;
    plain.p = c.proportions;
    plain.observed = gof::chisq_statistic(c.observed, c.proportions);
    // Lowering the threshold by the tolerance keeps vectors that tie with the observed one from
    // being lost to rounding.
    plain.reach = plain.observed - kernel::statistic_tolerance();
    // The cast drops the fraction: 2.5 + 3 + 7.9 = 13.4 gives 13 trials.
    plain.n = static_cast<int>(std::accumulate(c.observed.begin(), c.observed.end(), 0.0));
    plain.step(Vector(c.observed.size(), 0), 0);
    respread += plain.respread;

    // The method is named outright, because the comparison to the last bit depends on adding the
    // terms in the same order.
    const gof::ExactFit fit =
        gof::chisq_exact(c.observed, c.proportions, budget_, gof::FitMethod::depth_first);
    SCOPED_TRACE(::testing::PrintToString(c.observed));
    EXPECT_EQ(fit.subtrees, plain.subtrees);
    EXPECT_EQ(fit.p_value, plain.p_value);
    EXPECT_EQ(fit.statistic, plain.observed);
  }
  EXPECT_GT(respread, 0) << "no case reaches the recomputed spread";
}

TEST_F(ChisqExact, ZeroCategoriesGiveTheEmptyVector) {
  const Vector none;
  const EntryCall r = call_entry(none, none, 0);
  EXPECT_EQ(r.results[0], 0);
  EXPECT_NEAR(r.results[1], 1, 1e-10);
  EXPECT_EQ(r.results[2], 0);
  EXPECT_EQ(r.args.status, 0);
  EXPECT_EQ(r.args.text(), "");
}

TEST_F(ChisqExact, OddInputsAreUsedAsTheyAre) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    Vector observed, proportions;
  } cases[] = {
      {{-3, 5}, {0.5, 0.5}},        // a total of 2, one count below 0
      {{-4, 1}, {0.5, 0.5}},        // a total below 0
      {{-2}, {0.5}},
      {{nan, 3}, {0.5, 0.5}},       // a NaN total counts as 0
      {{0, 5, 5}, {0, 0.5, 0.5}},   // 0/0 in the statistic: nothing reaches NaN
      {{1, 5, 5}, {0, 0.5, 0.5}},   // infinite statistic
      {{0, 0}, {0.5, 0.5}},
  };
  for (const auto& c : cases) {
    const EntryCall r = call_entry(c.observed, c.proportions);
    SCOPED_TRACE(::testing::PrintToString(c.observed));
    EXPECT_EQ(r.args.status, 0);
    EXPECT_NE(r.results[1], kUntouched);
    const double x = gof::chisq_statistic(c.observed, c.proportions);
    if (std::isnan(x)) {
      EXPECT_TRUE(std::isnan(r.results[2]));
      // Comparisons with NaN are false, so no vector is counted and the sum stays 0.
      EXPECT_EQ(r.results[1], 0);
    } else {
      EXPECT_EQ(r.results[2], x);
    }
  }
}

TEST_F(ChisqExact, RefusedSizesWriteOnlyStatusAndMessage) {
  const Vector some(1001, 1.0), equal(1001, 1.0 / 1001);
  // Sizes are converted before they are judged: 1001.7 truncates to 1001, and -3000000000.5 sticks
  // at the 32-bit minimum.
  const struct {
    double k;
    const char* message;
  } cases[] = {
      {1001, "The number of elements - 1001 - exceeds 1000."},
      {1001.7, "The number of elements - 1001 - exceeds 1000."},
      {-3, "The number of categories - -3 - is negative."},
      {-0.5 - 1e9 * 3, "The number of categories - -2147483648 - is negative."},
  };
  for (const auto& c : cases) {
    const EntryCall r = call_entry(some, equal, c.k);
    EXPECT_EQ(r.args.status, 1);
    EXPECT_EQ(r.args.text(), c.message);
    EXPECT_EQ(r.results[0], kUntouched);
    EXPECT_EQ(r.results[1], kUntouched);
    EXPECT_EQ(r.results[2], kUntouched);
    // The start slot is untouched as well, so the refusal comes before the budget is started.
    EXPECT_EQ(r.budget[1], kUntouched);
  }
}

TEST_F(ChisqExact, ServesAThousandCategoriesOnAHostThreadStack) {
  // Observed equal to expected: accepted at the root.
  const Vector ones(1000, 1.0), equal(1000, 1.0 / 1000);
  const EntryCall r = call_entry(ones, equal);
  EXPECT_EQ(r.args.status, 0);
  EXPECT_EQ(r.results[0], 1);
  EXPECT_NEAR(r.results[1], 1, 1e-9);

  // One trial: every unit vector is as extreme as the observed one, and the
  // search walks all 1000 levels deep.
  Vector one(1000, 0.0);
  // Every unit vector has the statistic 0.999^2 / 0.001 + 999 * 0.001 = 999, and each has
  // probability 1/1000, so the p-value is 1.
  one[0] = 1;
  EntryCall deep;
  // The call runs on a stack of the host thread's size, so the memory used for each of the 1000
  // levels has to fit within it.
  tarvik::testing::run_on_stack(tarvik::testing::kHostStack,
                                [&] { deep = call_entry(one, equal); });
  EXPECT_EQ(deep.args.status, 0);
  EXPECT_NEAR(deep.results[1], 1, 1e-7);
}

TEST_F(ChisqExact, LeavesTheProportionsAsTheyWere) {
  const Vector observed = {7, 3, 0};
  const Vector proportions = {0.5, 0.3, 0.2};
  // The proportions are passed in descending order, so sorting them in place for the search would
  // show up in this copy.
  Vector copy = proportions;
  const double k = 3;
  EntryCall c;
  chisq_exact(observed.data(), copy.data(), &k, c.results, c.budget, &c.args.status,
              c.args.message.data());
  EXPECT_EQ(copy, proportions);
}

// The time printed is matched by its form alone, with six decimals and an optional minus sign.
const std::regex kTimeOut("Maximum time of -?[0-9]+\\.[0-9]{6} seconds exceeded\\.  Job aborted\n");

TEST_F(ChisqExact, NegativeLimitStopsAtTheRootWithResults) {
  const EntryCall r = call_entry({0, 3, 7}, {0.2, 0.3, 0.5}, 3, -1);
  EXPECT_EQ(r.args.status, 7);
  EXPECT_TRUE(std::regex_match(r.args.text(), kTimeOut)) << r.args.text();
  EXPECT_EQ(r.results[0], 0);
  EXPECT_EQ(r.results[1], 0);
  // The statistic is delivered even though the search stopped before counting anything.
  EXPECT_NEAR(r.results[2], 2.8, 1e-12);
}

TEST_F(ChisqExact, BudgetRunningOutStopsTheSearch) {
  // A zero limit with a start in the past fails the first test.
  double record[2] = {0, static_cast<double>(frame::clock_ticks()) - 8000};
  frame::Budget past(record);
  const gof::ExactFit fit = gof::chisq_exact(Vector{0, 3, 7}, Vector{0.2, 0.3, 0.5}, past);
  EXPECT_EQ(fit.ending.end, frame::End::time_limit);
  EXPECT_EQ(fit.p_value, 0);

  // A zero limit from now: a search that takes far longer than a clock tick
  // stops part way, with what it had summed.
  frame::clear_status();
  // These 70 trials over 12 categories allow C(81, 11), about 1.2 x 10^13, vectors.
  const Vector observed = {5, 9, 4, 7, 6, 8, 3, 9, 5, 4, 7, 3};
  const Vector equal(observed.size(), 1.0 / static_cast<double>(observed.size()));
  const EntryCall r = call_entry(observed, equal, static_cast<double>(observed.size()), 0);
  EXPECT_EQ(r.args.status, 7);
  EXPECT_TRUE(std::regex_match(r.args.text(), kTimeOut)) << r.args.text();
  EXPECT_GE(r.results[1], 0);
  // The p-value is a partial sum at this point, so only its range can be checked.
  EXPECT_LT(r.results[1], 1);
}

TEST_F(ChisqExact, SuccessAfterAnErrorDeliversTheEmptyMessage) {
  // The negative limit leaves status 7 in the library, which the next call has to clear.
  call_entry({1, 2}, {0.5, 0.5}, 2, -1);
  ASSERT_EQ(frame::status_code(), 7);
  EntryCall r;
  r.args.status = 5;  // the caller's value, kept on success
  const Vector observed = {0, 3, 7}, proportions = {0.2, 0.3, 0.5};
  const double k = 3;
  chisq_exact(observed.data(), proportions.data(), &k, r.results, r.budget, &r.args.status,
              r.args.message.data());
  EXPECT_EQ(r.args.status, 5);
  EXPECT_EQ(r.args.text(), "");
  // This is the same 6 that the worked case returns as its subtree count.
  EXPECT_EQ(frame::state().accum_total, 6);
}

}  // namespace
