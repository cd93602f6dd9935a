/*
 * Checks the samplers for permutations, multinomial and binomial counts, and the multinomial
 * probability. Besides the values, the tests fix how many uniforms a sampler consumes, since one
 * draw more or less would shift every later result from the same seed. They do this by copying the
 * generators before a call, advancing the copy by the expected number of draws and comparing the
 * two states. Distributions are tested from fixed seeds, so their outcomes are repeatable.
 */
#include "kernel/sampling.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <vector>

#include "frame/counts.hpp"
#include "kernel/generators.hpp"

namespace {

using namespace tarvik::kernel;

// Choice 2 draws from the Mersenne Twister and 1 from WELL1024a. The value returned owns its whole
// state, so copies of it run independently.
Generators seeded(double seed, std::int32_t choice = 2) {
  Generators g;
  g.choice = choice;
  seed_generators(g, tarvik::frame::to_count(seed));
  return g;
}

// Draws n deviates, to compare how many a routine consumed.
Generators advanced(Generators g, int n) {
  // Works on a copy, so the caller's starting state can be reused.
  for (int i = 0; i < n; ++i) uniform_draw(g);
  return g;
}

// Compares the words and positions of both generators, so a draw from the wrong one is noticed
// too; the selector is not compared.
bool same_state(const Generators& a, const Generators& b) {
  return a.mt.word == b.mt.word && a.mt.index == b.mt.index && a.well.v == b.well.v &&
         a.well.index == b.well.index;
}

TEST(RandomPermutation, IsTheRankOfItsDraws) {
  Generators g = seeded(9);
  Generators copy = g;
  std::vector<std::int32_t> perm(50);
  random_permutation(g, 50, perm);
  std::vector<double> u(50);
  for (double& x : u) x = uniform_draw(copy);
  for (int i = 0; i < 50; ++i) {
    // The rank of a draw is the number of smaller ones, so perm[i] must equal the count of draws
    // below u[i].
    const auto below = std::count_if(u.begin(), u.end(), [&](double x) { return x < u[i]; });
    EXPECT_EQ(perm[i], below);
  }
  // The copy has made exactly 50 draws, so the permutation used one per element and no more.
  EXPECT_TRUE(same_state(g, copy));
}

TEST(RandomPermutation, KeepsOnlyTheLeadingRun) {
  Generators g = seeded(1);
  std::vector<std::int32_t> one(1, 7);
  random_permutation(g, 1, one);
  EXPECT_EQ(one[0], 0);

  std::vector<std::int32_t> perm(5);
  random_permutation(g, 2, perm);
  EXPECT_NE(perm[0], perm[1]);
  EXPECT_LT(std::max(perm[0], perm[1]), 5);
  // The length of the buffer sets the range, 0 to 4, and keep = 2 limits what is stored: the last
  // three entries still hold their initial zeros.
  EXPECT_EQ(std::vector<std::int32_t>(perm.begin() + 2, perm.end()), (std::vector<std::int32_t>{0, 0, 0}));

  std::vector<std::int32_t> all(6);
  random_permutation(g, 99, all);  // keep >= n changes nothing
  std::vector<std::int32_t> sorted = all;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
}

TEST(RandomPermutation, EveryOrderIsAboutEquallyLikely) {
  Generators g = seeded(2024);
  std::map<std::vector<std::int32_t>, int> seen;
  std::vector<std::int32_t> perm(3);
  const int draws = 60000;
  for (int i = 0; i < draws; ++i) {
    random_permutation(g, 3, perm);
    ++seen[perm];
  }
  ASSERT_EQ(seen.size(), 6u);
  double chi = 0;
  // Pearson's statistic with 60000 / 6 = 10000 expected for each of the 3! orders.
  for (const auto& [p, count] : seen) chi += std::pow(count - draws / 6.0, 2) / (draws / 6.0);
  EXPECT_LT(chi, 20.5);  // 5 degrees of freedom, p about 0.001
}

TEST(RandomPermutation, DegenerateDrawsGiveTheIdentity) {
  Generators g;  // fresh WELL1024a with seed 0: every draw is 0
  seed_generators(g, 0);
  std::vector<std::int32_t> perm(5);
  random_permutation(g, 5, perm);
  // Equal draws are ranked in index order, so a generator stuck at 0 gives the identity instead of
  // repeated entries.
  EXPECT_EQ(perm, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
}

TEST(RandomPermutation, ServesLongPermutations) {
  Generators g = seeded(5);
  std::vector<std::int32_t> perm(20000);
  random_permutation(g, 20000, perm);
  std::vector<std::int32_t> sorted = perm;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(sorted[i], i);
}

TEST(MultinomialDraw, GivesEverythingToTheOnlyPositiveWeight) {
  Generators g = seeded(3);
  const Generators start = g;
  std::vector<double> out(3, -1);
  multinomial_draw(g, 25, std::vector<double>{0, 1, 0}, out);
  EXPECT_EQ(out, (std::vector<double>{0, 25, 0}));
  EXPECT_TRUE(same_state(g, advanced(start, 25)));  // one draw per trial
}

TEST(MultinomialDraw, ZeroTrialsConsumeNothing) {
  Generators g = seeded(3);
  const Generators start = g;
  std::vector<double> out(2, -1);
  multinomial_draw(g, 0, std::vector<double>{2, 2}, out);
  // The output is still set to zeros over the -1 filler, although nothing is drawn.
  EXPECT_EQ(out, (std::vector<double>{0, 0}));
  EXPECT_TRUE(same_state(g, start));
}

TEST(MultinomialDraw, FirstCategoryIsBinomialAndTheRestGetsTheRemainder) {
  Generators g = seeded(77);
  std::vector<double> out(2);
  double sum = 0, sum_sq = 0;
  const int draws = 4000;
  for (int i = 0; i < draws; ++i) {
    // Weights are relative: 2 and 2 give each category probability 1/2.
    multinomial_draw(g, 20, std::vector<double>{2, 2}, out);
    ASSERT_EQ(out[0] + out[1], 20);
    sum += out[0];
    sum_sq += out[0] * out[0];
  }
  const double mean = sum / draws;
  // One draw has variance 20 * 0.5 * 0.5 = 5, so the mean of 4000 has a standard deviation of
  // about 0.035 and the tolerance is some seven of them.
  EXPECT_NEAR(mean, 10, 0.25);
  EXPECT_NEAR(sum_sq / draws - mean * mean, 5, 0.6);  // binomial(20, 0.5)
}

TEST(MultinomialProbability, Examples) {
  EXPECT_NEAR(multinomial_probability(std::vector<double>{1, 1}, std::vector<double>{0.5, 0.5}), 0.5,
              1e-10);
  // 3!/(2! 1! 0!) = 3 arrangements, each of probability 0.2^2 * 0.3, which makes 0.036. The empty
  // category contributes a factor of 1.
  EXPECT_NEAR(multinomial_probability(std::vector<double>{2, 1, 0}, std::vector<double>{0.2, 0.3, 0.5}),
              3 * 0.04 * 0.3, 1e-10);
  // A zero count on a zero probability gives NaN, as 0 * ln 0 does in floating point, whereas a
  // positive count on it, below, gives exactly 0.
  EXPECT_TRUE(std::isnan(
      multinomial_probability(std::vector<double>{0, 2}, std::vector<double>{0, 1})));
  EXPECT_EQ(multinomial_probability(std::vector<double>{1, 1}, std::vector<double>{0, 1}), 0);
}

TEST(BinomialDraws, CertainAndImpossibleTrials) {
  Generators g = seeded(8, 1);  // WELL1024a never draws 1.0
  std::vector<double> out(4);
  binomial_draws(g, 12, 1.0, out);
  EXPECT_EQ(out, (std::vector<double>{12, 12, 12, 12}));
  const Generators start = g;
  binomial_draws(g, 12, 0.0, out);
  EXPECT_EQ(out, (std::vector<double>{0, 0, 0, 0}));
  // 4 deviates of 12 trials take 48 draws, so even a probability of 0 takes no short cut that
  // would shift the stream.
  EXPECT_TRUE(same_state(g, advanced(start, 48)));  // trials draws per deviate
}

}  // namespace
