// The Monte Carlo median test: its chi-square against hand-computed tables,
// its p-value against the exact permutation p-value, and its limits and
// time-out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/state.hpp"
#include "median_test/median_test.hpp"
#include "oracle.hpp"
#include "support/library.hpp"
#include "tarvik.h"

namespace {

using tarvik::testing::Grouped;
using tarvik::testing::StatusArgs;

// The -5 in results and the -1 in budget[1] are marks no successful call leaves there, so a test
// can tell a slot that was written from one left alone. budget[0] is the time limit and budget[2]
// the switch for values at the median.
struct McCall {
  double draws = 2000;
  double seed = 3;
  double budget[3] = {60, -1, 0};
  double results[2] = {-5, -5};
  StatusArgs status;

  // k is passed apart from sizes so that the refusal cases can give a negative count with no sizes
  // behind it. The return value is 0 even then; a failure shows only in the status and message.
  void run(const std::vector<double>& data, const std::vector<double>& sizes, double k) {
    const double ignored = 0;
    EXPECT_EQ(mb_mc(data.data(), sizes.data(), &k, &ignored, results, &draws, &seed, budget,
                    &status.status, status.message.data()),
              0);
  }
  void run(const Grouped& g) { run(g.data(), g.sizes(), static_cast<double>(g.groups.size())); }
};

class MbMc : public ::testing::Test {
 protected:
  void SetUp() override {
    tarvik::testing::reset_library();
    const double mt = 2;
    randtype(&mt);
  }
};

TEST_F(MbMc, ChiSquareOfHandTables) {
  // (5, 0 / 0, 5) with expected counts of 2.5 everywhere: 4 x 2.5.
  McCall separated;
  // Without draws the observed chi-square is still computed, so the table can be checked with no
  // simulation.
  separated.draws = 0;
  separated.run({{{6, 7, 8, 9, 10}, {1, 2, 3, 4, 5}}});
  EXPECT_EQ(separated.results[1], 10);

  // 150 groups of two, the first 75 both above the median and the rest both
  // below: every one of the 300 cells is 1 away from its expected count 1.
  std::vector<double> data, sizes(150, 2);
  // The high pairs run from 10 to 84 and the low ones from -76 to -150, so the median is (10 - 76)
  // / 2 = -33 and no value ties with it.
  for (int j = 0; j < 150; ++j) data.insert(data.end(), 2, j < 75 ? 10.0 + j : -1.0 - j);
  McCall many;
  many.draws = 0;
  many.run(data, sizes, 150);
  EXPECT_EQ(many.status.status, 0);
  EXPECT_EQ(many.results[1], 300);
}

TEST_F(MbMc, ConvergesToTheExactPermutationPValue) {
  const Grouped cases[] = {
      {{{3.1, 8, 9.5}, {1, 2.2}, {7, 4, 6, 5}}},
      {{{2, 2, 5}, {2, 1, 7}, {2, 9, 2}}},
  };
  for (const Grouped& g : cases) {
    for (double switch_value : {0.0, 1.0}) {
      const double exact = tarvik::testing::assignment_p_value(g, switch_value == 1);
      McCall call;
      call.draws = 20000;
      call.budget[2] = switch_value;
      call.run(g);
      // The binomial standard error of a share of draws: at p = 0.5 and 20000 draws it is about
      // 0.0035, a band of 0.014. The added 1e-12 keeps the band open where p is 1 and sigma is 0.
      const double sigma = std::sqrt(exact * (1 - exact) / call.draws);
      EXPECT_NEAR(call.results[0], exact, 4 * sigma + 1e-12) << "switch " << switch_value;
      EXPECT_EQ(tarvik::frame::state().accum_total, 20000);
    }
  }
}

TEST_F(MbMc, ObservedTableCountsAsExtreme) {
  // 3 and 2 of the upper half: no arrangement is less extreme than this.
  McCall call;
  // With five above the median in groups of five, 3 and 2 is the most even split. Each draw must
  // therefore count, including those that only tie with the observed table.
  call.run({{{6, 7, 8, 1, 2}, {9, 10, 3, 4, 5}}});
  EXPECT_EQ(call.results[0], 1.0);
}

TEST_F(MbMc, SameSeedSameResult) {
  const Grouped g{{{3.1, 8, 9.5, 0}, {1, 2.2}, {7, 4, 6, 5, 11}}};
  McCall first, second, other;
  other.seed = 4;
  first.run(g);
  second.run(g);
  other.run(g);
  // The second run must start from the seed again, not from where the first left the generator.
  EXPECT_EQ(first.results[0], second.results[0]);
  EXPECT_EQ(first.results[1], second.results[1]);
  // Two seeds could give equal tallies by chance; with fixed seeds the outcome repeats, but new
  // data or another draw count may need another seed.
  EXPECT_NE(first.results[0], other.results[0]);
}

TEST_F(MbMc, EmptyCellsContributeNothing) {
  // All equal under switch 0: no observation above the median, so the
  // upper row is empty; the data carry no evidence.
  McCall equal;
  // The upper row's expected counts are 0 here, and a plain 0 / 0 term would turn the sum into
  // NaN.
  equal.run({{{5, 5, 5}, {5, 5}}});
  EXPECT_EQ(equal.results[1], 0);
  EXPECT_EQ(equal.results[0], 1);

  // An empty group changes neither the chi-square nor the draws.
  McCall with_empty, without;
  with_empty.run({{{4, 9, 1}, {}, {7, 2, 8}}});
  without.run({{{4, 9, 1}, {7, 2, 8}}});
  EXPECT_TRUE(std::isfinite(with_empty.results[1]));
  EXPECT_EQ(with_empty.results[1], without.results[1]);
  // Exact equality needs both runs to use the same random numbers: one spent on the empty group
  // would shift all later draws.
  EXPECT_EQ(with_empty.results[0], without.results[0]);
}

TEST_F(MbMc, AThousandElementsRun) {
  std::vector<double> data(1000), sizes = {400, 350, 250};
  // 7919 shares no factor with 1000, so this visits each of 0 to 999 once in scattered order: 0,
  // 919, 838 and so on.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<double>((i * 7919) % 1000);
  McCall call;
  call.draws = 10;
  call.run(data, sizes, 3);
  EXPECT_EQ(call.status.status, 0);
  EXPECT_GE(call.results[0], 0);
  EXPECT_LE(call.results[0], 1);
}

TEST_F(MbMc, RefusalsWriteOnlyStatusAndMessage) {
  struct Case {
    double k;
    std::vector<double> sizes;
    double status;
    std::string message;
    // Whether budget[1] is changed before the refusal: only the limit on the total number of
    // elements is reported after that.
    bool clock_read;
  };
  const Case cases[] = {
      {1001, std::vector<double>(1001, 1), 8, "The number of categories - 1001.000000 - exceeds 1000.",
       false},
      {-1, {}, 1, "The number of groups - -1 - is negative.", false},
      {2, {3, -4}, 1, "The number of elements - -4 - is negative.", false},
      {2, {600, 401}, 8, "The number of elements - 1001 - exceeds the maximum limit of 1000.", true},
  };
  for (const Case& c : cases) {
    const std::vector<double> data(1001, 1.0);
    McCall call;
    call.run(data, c.sizes, c.k);
    EXPECT_EQ(call.status.status, c.status);
    EXPECT_EQ(call.status.text(), c.message);
    EXPECT_EQ(call.results[0], -5);
    EXPECT_EQ(call.results[1], -5);
    EXPECT_EQ(call.budget[1] != -1, c.clock_read) << c.message;
  }
}

TEST_F(MbMc, NegativeTimeLimitStopsWithoutResults) {
  McCall call;
  call.budget[0] = -1;
  call.run({{{6, 7, 8, 9, 10}, {1, 2, 3, 4, 5}}});
  EXPECT_EQ(call.status.status, 7);
  EXPECT_EQ(call.status.text().rfind("Maximum time of ", 0), 0U) << call.status.text();
  EXPECT_NE(call.status.text().find(" seconds exceeded.  Job aborted\n"), std::string::npos);
  // Unlike the exact test, which still reports its statistic on a time-out, this one leaves even
  // the chi-square unwritten.
  EXPECT_EQ(call.results[0], -5);
  EXPECT_EQ(call.results[1], -5);
  EXPECT_EQ(tarvik::frame::state().accum_total, 0);
}

TEST_F(MbMc, ZeroDrawsGiveNoPValueButTheObservedChiSquare) {
  McCall call;
  call.draws = 0;
  call.run({{{6, 7, 8, 9, 10}, {1, 2, 3, 4, 5}}});
  EXPECT_EQ(call.status.status, 0);
  EXPECT_EQ(call.status.text(), "");
  // No draws is not an error: the status stays 0 and the p-value is NaN, which needs isnan because
  // NaN equals nothing.
  EXPECT_TRUE(std::isnan(call.results[0]));
  EXPECT_EQ(call.results[1], 10);
}

}  // namespace
