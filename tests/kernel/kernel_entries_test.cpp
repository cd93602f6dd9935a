// The kernel entries through the C interface: sizes beyond the old fixed
// arrays work, and sizes below 1 write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "frame/state.hpp"
#include "support/library.hpp"
#include "tarvik.h"

namespace {

// The entries draw from the library's one global state, so each test resets it and then selects
// the Mersenne Twister; without this a result would depend on the tests run before.
class KernelEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    tarvik::testing::reset_library();
    const double mt = 2;
    randtype(&mt);
  }
};

// Sorts its own copy, taken by value, and expects exactly 0 to n - 1, so a duplicate, a gap or a
// leftover -1 fails. The vector must hold at least n elements.
bool is_permutation_of_range(std::vector<double> v, std::size_t n) {
  std::sort(v.begin(), v.end());
  for (std::size_t i = 0; i < n; ++i) {
    if (v[i] != static_cast<double>(i)) return false;
  }
  return true;
}

TEST_F(KernelEntries, Testfn1ServesLongPermutations) {
  const double n = 6000, keep = 6000;
  std::vector<double> out(6000, -1);
  testfn1(&n, &keep, out.data());
  EXPECT_TRUE(is_permutation_of_range(out, 6000));
}

TEST_F(KernelEntries, Testfn1WritesAtMostNEntries) {
  const double n = 4, keep = 10;
  std::vector<double> out(10, -1);
  testfn1(&n, &keep, out.data());
  EXPECT_TRUE(is_permutation_of_range({out.begin(), out.begin() + 4}, 4));
  // The buffer has room for the 10 entries asked for, but n = 4 bounds what is written, so the
  // other 6 keep their filler.
  EXPECT_EQ(std::count(out.begin() + 4, out.end(), -1), 6);

  const double two = 2;
  std::vector<double> kept(4, -1);
  testfn1(&n, &two, kept.data());
  EXPECT_NE(kept[0], kept[1]);
  EXPECT_EQ(kept[2], -1);  // only the leading run is copied out
}

TEST_F(KernelEntries, SizesBelowOneWriteNothing) {
  std::vector<double> out(4, -1);
  const double minus = -3, zero = 0, five = 5, half = 0.5;
  const double weights[] = {1, 1, 1, 1};
  testfn1(&minus, &five, out.data());
  testfn1(&five, &minus, out.data());
  _binomial_rnd(&five, &half, &minus, out.data());
  _mvn_rnd(&five, weights, &minus, out.data());
  _mvn_rnd(&five, weights, &zero, out.data());
  _mnv_pdf(weights, weights, &minus, out.data());
  // One buffer serves all six calls, so a write of anything but -1 by any of them shows up here.
  EXPECT_EQ(out, (std::vector<double>(4, -1)));
}

TEST_F(KernelEntries, MvnRndServesManyCategories) {
  const double trials = 3000, k = 1500;
  std::vector<double> weights(1500, 1.0), out(1500, -1);
  _mvn_rnd(&trials, weights.data(), &k, out.data());
  double total = 0;
  for (double x : out) {
    // Also catches a category that was never written, which would still be -1.
    ASSERT_GE(x, 0);
    total += x;
  }
  // The weights sum to 1500, not 1, so they count relative to their total. Whole counts this small
  // add without rounding, hence the exact comparison.
  EXPECT_EQ(total, 3000);
}

TEST_F(KernelEntries, MnvPdfAndBinomial) {
  const double x[] = {1, 1}, p[] = {0.5, 0.5}, k = 2;
  double result = 0;
  _mnv_pdf(x, p, &k, &result);
  // 2!/(1! 1!) * 0.5 * 0.5 = 0.5; the tolerance leaves room for the log-gamma series error of some
  // 2e-11.
  EXPECT_NEAR(result, 0.5, 1e-10);

  const double trials = 7, one = 1, count = 3;
  double out[3] = {};
  _binomial_rnd(&trials, &one, &count, out);
  // Only an upper bound, because the fixture's Mersenne Twister can draw exactly 1.0, and then
  // even a probability of 1 need not count every trial.
  for (double o : out) EXPECT_LE(o, 7);
}

}  // namespace
