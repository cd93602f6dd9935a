// The exact median test against brute-force enumerations of every assignment
// of the observations to the groups, the worked two-group values, and its
// limits and time-out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "frame/state.hpp"
#include "median_test/median_test.hpp"
#include "oracle.hpp"
#include "support/library.hpp"
#include "support/stack.hpp"
#include "tarvik.h"

namespace {

using tarvik::testing::Grouped;
using tarvik::testing::StatusArgs;
namespace mt = tarvik::median_test;

// Every binomial weight carries the log-gamma series' error of about 2e-11,
// and a vector's weight is a product over the groups.
double weight_tolerance(std::size_t groups) { return 3e-11 * static_cast<double>(groups + 1); }

struct ExactCall {
  double budget[3] = {60, -1, 0};
  double results[2] = {-5, -5};
  StatusArgs status;

  void run(const std::vector<double>& data, const std::vector<double>& sizes, double k) {
    const double ignored = 0;
    EXPECT_EQ(mb_exact(data.data(), sizes.data(), &k, &ignored, results, budget, &status.status,
                       status.message.data()),
              0);
  }
  void run(const Grouped& g) { run(g.data(), g.sizes(), static_cast<double>(g.groups.size())); }
};

class MbExact : public ::testing::Test {
 protected:
  void SetUp() override { tarvik::testing::reset_library(); }
};

TEST_F(MbExact, TwoGroupsOfFiveAsWorkedOut) {
  struct Case {
    Grouped data;
    double statistic, p_value;
  };
  // 1..10 split at 5.5: the first group holds 5, 4 or 3 of the upper half.
  const Case cases[] = {
      {{{{6, 7, 8, 9, 10}, {1, 2, 3, 4, 5}}}, 7.38, 2.0 / 252},
      {{{{6, 7, 8, 9, 1}, {10, 2, 3, 4, 5}}}, 7.3224, 52.0 / 252},
      {{{{6, 7, 8, 1, 2}, {9, 10, 3, 4, 5}}}, 7.2936, 1.0},
  };
  for (const Case& c : cases) {
    ExactCall call;
    call.status.status = 0;
    call.run(c.data);
    EXPECT_NEAR(call.results[1], c.statistic, 1e-12);
    EXPECT_NEAR(call.results[0], c.p_value, 1e-10);
    EXPECT_EQ(call.status.status, 0);
    EXPECT_EQ(call.status.text(), "");
  }
}

TEST_F(MbExact, AgreesWithEveryAssignmentOfTheObservations) {
  struct Case {
    const char* name;
    Grouped data;
  };
  const Case cases[] = {
      {"three groups, distinct", {{{3.1, 8, 9.5}, {1, 2.2}, {7, 4, 6, 5}}}},
      {"ties at the median", {{{2, 2, 5}, {2, 1, 7}, {2, 9, 2}}}},
      {"unequal groups", {{{10, 11, 12, 13, 1}, {2, 14}, {3, 4}}}},
      {"four groups", {{{5, 1}, {6, 2}, {7, 3}, {8, 9}}}},
      {"one group of one", {{{4}, {1, 2, 3, 5, 6, 7, 8}}}},
      {"all but one tied", {{{3, 3, 3}, {3, 3, 9}, {3, 3}}}},
  };
  for (const Case& c : cases) {
    for (double switch_value : {0.0, 1.0}) {
      ExactCall call;
      call.budget[2] = switch_value;
      call.run(c.data);
      const double expected = tarvik::testing::assignment_p_value(c.data, switch_value == 1);
      EXPECT_NEAR(call.results[0], expected, 1e-9) << c.name << ", switch " << switch_value;
      EXPECT_EQ(call.status.status, 0);
    }
  }
}

TEST_F(MbExact, OnlyExactlyOneSwitchesToAtOrAbove) {
  // The median is 3; at or above it the first group holds 3 of 4, above it 2.
  const Grouped g{{{3, 4, 5, 0}, {1, 2, 3.5}}};
  double p[4];
  const double switches[] = {1.0, 0.0, 2.0, 0.999};
  for (int i = 0; i < 4; ++i) {
    ExactCall call;
    call.budget[2] = switches[i];
    call.run(g);
    p[i] = call.results[0];
  }
  EXPECT_NEAR(p[0], tarvik::testing::assignment_p_value(g, true), 1e-9);
  EXPECT_NEAR(p[1], tarvik::testing::assignment_p_value(g, false), 1e-9);
  EXPECT_NE(p[0], p[1]);
  EXPECT_EQ(p[2], p[1]);
  EXPECT_EQ(p[3], p[1]);
}

TEST_F(MbExact, EmptyGroupsAddNothing) {
  ExactCall with_empty, without;
  with_empty.run({{{4, 9, 1}, {}, {7, 2, 8}, {}}});
  without.run({{{4, 9, 1}, {7, 2, 8}}});
  EXPECT_TRUE(std::isfinite(with_empty.results[1]));
  EXPECT_EQ(with_empty.results[1], without.results[1]);
  EXPECT_NEAR(with_empty.results[0], without.results[0], weight_tolerance(4));
  EXPECT_NEAR(without.results[0], tarvik::testing::assignment_p_value({{{4, 9, 1}, {7, 2, 8}}}, false),
              1e-9);
}

TEST_F(MbExact, AllOnOneSideOfTheMedianHasPValueOne) {
  // All equal: nothing lies above the median (c = 0), everything at or above
  // it (c = N); either way there is one count vector and no evidence.
  for (double switch_value : {0.0, 1.0}) {
    ExactCall call;
    call.budget[2] = switch_value;
    call.run({{{5, 5, 5}, {5, 5}, {5}}});
    EXPECT_EQ(call.results[0], 1.0);
    EXPECT_EQ(call.results[1], 0.0);
    EXPECT_EQ(call.status.status, 0);
  }
}

TEST_F(MbExact, SingleGroupAndNoGroups) {
  ExactCall one;
  one.run({{{3, 1, 4, 1, 5, 9, 2, 6}}});
  EXPECT_EQ(one.results[0], 1.0);
  ExactCall none;
  none.run({}, {}, 0);
  EXPECT_EQ(none.results[0], 1.0);
  EXPECT_EQ(none.results[1], 0.0);
}

TEST_F(MbExact, ManyGroupsBeyondAHundred) {
  // 200 groups of sizes 1 and 2 alternately; two observations above the
  // median (all others 0), one in a group of 1 and one in a group of 2.
  std::vector<double> data, sizes;
  std::vector<std::int64_t> n, counts;
  for (int j = 0; j < 200; ++j) {
    const int size = j % 2 ? 2 : 1;
    sizes.push_back(size);
    n.push_back(size);
    const bool holds = j == 40 || j == 101;
    counts.push_back(holds ? 1 : 0);
    for (int i = 0; i < size; ++i) data.push_back(holds && i == 0 ? 1.0 : 0.0);
  }
  ExactCall call;
  call.run(data, sizes, 200);
  EXPECT_EQ(call.status.status, 0);
  EXPECT_NEAR(call.results[0], tarvik::testing::slot_p_value(n, counts), weight_tolerance(200));
}

TEST_F(MbExact, AThousandGroupsOnAHostThreadStack) {
  // Groups of 1 and 2 alternately, one observation above the median, placed
  // in a group of 1: extreme are the 500 of the 1500 slots in groups of 1.
  std::vector<double> data, sizes;
  for (int j = 0; j < 1000; ++j) {
    const int size = j % 2 ? 2 : 1;
    sizes.push_back(size);
    for (int i = 0; i < size; ++i) data.push_back(j == 998 ? 1.0 : 0.0);
  }
  ExactCall call;
  tarvik::testing::run_on_stack(tarvik::testing::kHostStack,
                                [&] { call.run(data, sizes, 1000); });
  EXPECT_EQ(call.status.status, 0);
  EXPECT_NEAR(call.results[0], 1.0 / 3, weight_tolerance(1000));
}

TEST_F(MbExact, RefusalsWriteOnlyStatusAndMessage) {
  struct Case {
    double k;
    std::vector<double> sizes;
    double status;
    std::string message;
  };
  const Case cases[] = {
      {1001, std::vector<double>(1001, 1), 8, "The number of elements - 1001.000000 - exceeds 1000."},
      {-2, {}, 1, "The number of groups - -2 - is negative."},
      {3, {2, -1, 2}, 1, "The number of elements - -1 - is negative."},
  };
  for (const Case& c : cases) {
    const std::vector<double> data(1001, 1.0);
    ExactCall call;
    call.run(data, c.sizes, c.k);
    EXPECT_EQ(call.status.status, c.status);
    EXPECT_EQ(call.status.text(), c.message);
    EXPECT_EQ(call.results[0], -5);
    EXPECT_EQ(call.results[1], -5);
    EXPECT_EQ(call.budget[1], -1);
  }
}

TEST_F(MbExact, NegativeTimeLimitStopsAtTheFirstNode) {
  ExactCall call;
  call.budget[0] = -1;
  tarvik::frame::state().accum_extreme_weight = 99;
  call.run({{{6, 7, 8, 9, 10}, {1, 2, 3, 4, 5}}});
  EXPECT_EQ(call.status.status, 7);
  EXPECT_EQ(call.status.text().rfind("Maximum time of ", 0), 0U) << call.status.text();
  EXPECT_NE(call.status.text().find(" seconds exceeded.  Job aborted\n"), std::string::npos);
  // The search unwinds: the results hold what was summed, here nothing.
  EXPECT_EQ(tarvik::frame::state().accum_extreme_weight, 0);
  EXPECT_EQ(call.results[0], 0);
  EXPECT_NEAR(call.results[1], 7.38, 1e-12);
}

TEST(MedianTest, GrandMedianAndCountsAbove) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(mt::grand_median(std::vector<double>{3, 1, 2}), 2);
  EXPECT_EQ(mt::grand_median(std::vector<double>{4, 1, 3, 2}), 2.5);
  EXPECT_EQ(mt::grand_median(std::vector<double>{2, 3, 1, 2}), 2);
  EXPECT_EQ(mt::grand_median(std::vector<double>{nan, 1, 2}), 2);  // NaN sorts last
  EXPECT_TRUE(std::isnan(mt::grand_median(std::vector<double>{})));

  struct Case {
    std::vector<double> data;
    bool at_or_above;
    std::int64_t above;
  };
  const Case cases[] = {
      {{5, 1, 4, 2, 3}, false, 2},  // odd, distinct: the median is an observation
      {{5, 1, 4, 2, 3}, true, 3},
      {{6, 1, 4, 2, 3, 5}, false, 3},  // even, distinct: the median lies between two
      {{6, 1, 4, 2, 3, 5}, true, 3},
      {{6, 1, 3, 3, 3, 5}, false, 2},  // even, equal middle values: the switch decides
      {{6, 1, 3, 3, 3, 5}, true, 5},
  };
  for (const Case& c : cases) {
    const std::vector<std::int32_t> sizes = {static_cast<std::int32_t>(c.data.size())};
    EXPECT_EQ(mt::counts_above(c.data, sizes, mt::grand_median(c.data), c.at_or_above)[0],
              c.above);
  }
}

}  // namespace
