// The two engines of the exact median test: the walk over the groups against
// the enumeration of every count vector on a table of cases and on random
// ones, both against independent p-values at sizes past any enumeration
// (also where C(N, c) passes the double range), and the walk's memory and
// time limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frame/budget.hpp"
#include "kernel/tolerance.hpp"
#include "median_test/mb_exact.hpp"
#include "median_test/median_test.hpp"
#include "oracle.hpp"
#include "support/library.hpp"
#include "tarvik.h"

namespace {

namespace mt = tarvik::median_test;
using tarvik::testing::StatusArgs;

struct Problem {
  std::vector<std::int32_t> sizes;
  mt::MedianProblem problem;

  Problem(std::vector<std::int32_t> group_sizes, const std::vector<std::int64_t>& counts,
          mt::Ordering ordering = mt::Ordering::brown_mood_t,
          mt::Weights weights = mt::Weights::log_gamma)
      : sizes(std::move(group_sizes)) {
    problem.sizes = sizes;
    for (std::int32_t n : sizes) problem.total += n;
    for (std::int64_t a : counts) problem.above += a;
    problem.ordering = ordering;
    problem.weights = weights;
    problem.observed = mt::mb_statistic(counts, sizes, problem.above, problem.total, ordering);
  }
};

constexpr mt::Ordering kOrderings[] = {mt::Ordering::brown_mood_t, mt::Ordering::chi_square};
constexpr mt::Weights kWeights[] = {mt::Weights::log_gamma, mt::Weights::saddle_point};

struct Budget {
  double record[2] = {600, 0};
  tarvik::frame::Budget budget;
  explicit Budget(std::uint64_t ceiling = tarvik::frame::kWorkingMemoryCeiling)
      : budget(record, ceiling) {
    budget.start();
  }
};

mt::MedianOutcome walk(const mt::GroupTerms& terms,
                       std::uint64_t ceiling = tarvik::frame::kWorkingMemoryCeiling) {
  Budget b(ceiling);
  tarvik::frame::PacedCheck paced(b.budget, mt::kWalkStepsPerClockRead);
  return mt::mb_group_walk(terms, paced);
}

mt::MedianOutcome enumerate(const mt::GroupTerms& terms) {
  Budget b;
  return mt::mb_enumerate(terms, b.budget);
}

// The walk sums the same products in another order. (Past some 1e7 vectors
// the enumeration's plain running sum drifts by more than this: it rounds
// away the log-gamma series' excess of about 2e-11 in every weight, which
// the walk's compensated sum keeps. Such cases are left to the oracles that
// count in integers.)
void expect_same_weight(const mt::GroupTerms& terms, const std::string& name) {
  const mt::MedianOutcome fast = walk(terms), reference = enumerate(terms);
  ASSERT_TRUE(fast.ending.complete()) << name;
  ASSERT_TRUE(reference.ending.complete()) << name;
  EXPECT_NEAR(fast.weight, reference.weight, 1e-12 * reference.weight) << name;
  EXPECT_GT(fast.weight, 0) << name;  // the observed vector always counts
}

class MbEngines : public ::testing::Test {
 protected:
  void SetUp() override { tarvik::testing::reset_library(); }
};

TEST_F(MbEngines, WalkAgreesWithTheEnumeration) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> sizes;
    std::vector<std::int64_t> counts;
  };
  const Case cases[] = {
      {"two groups of five, worked", {5, 5}, {5, 0}},
      {"two groups of five, 4 and 1", {5, 5}, {4, 1}},
      {"equal sizes: many vectors tie with the observed", {6, 6, 6, 6}, {4, 2, 3, 3}},
      {"equal sizes, extreme", {6, 6, 6, 6}, {6, 6, 0, 0}},
      {"equal sizes, balanced: every vector counts", {6, 6, 6, 6}, {3, 3, 3, 3}},
      {"unequal sizes", {3, 9, 1, 7, 4}, {1, 6, 0, 2, 3}},
      {"unequal sizes, extreme", {3, 9, 1, 7, 4}, {3, 9, 0, 0, 0}},
      {"empty groups among others", {0, 5, 0, 4, 3, 0}, {0, 1, 0, 4, 0, 0}},
      {"one group", {9}, {4}},
      {"nothing above the median (c = 0)", {3, 4, 2}, {0, 0, 0}},
      {"everything above the median (c = N)", {3, 4, 2}, {3, 4, 2}},
      {"one observation above", {2, 1, 3, 2}, {0, 0, 1, 0}},
      {"groups of one", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 0, 1, 0, 0, 0, 1, 0}},
      {"one large group among small", {30, 2, 2, 2}, {12, 2, 0, 1}},
      // N = 1000 with sizes close but unequal: nine other vectors' statistics
      // lie within the tolerance below the observed one, twenty just past it.
      {"statistics closer than the tolerance", {31, 32, 29, 908}, {20, 11, 19, 450}},
      {"twelve groups", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, {1, 0, 0, 2, 1, 1, 0, 2, 0, 1, 1, 2}},
      // Large groups: the chi-square's sums run from near 0 to about N / 4
      // (T's all lie near N / 4), and the settling margin and the merging
      // cells scale with the largest.
      {"one group of 3000 among small", {3000, 2, 2, 2}, {1430, 2, 0, 1}},
      {"groups of 1200, 900 and 300, near the middle", {1200, 900, 300}, {600, 452, 150}},
      {"groups of 1200, 900 and 300, in the tail", {1200, 900, 300}, {700, 402, 100}},
  };
  for (const Case& c : cases) {
    for (const mt::Ordering ordering : kOrderings) {
      for (const mt::Weights weights : kWeights) {
        const Problem p(c.sizes, c.counts, ordering, weights);
        expect_same_weight(mt::group_terms(p.problem), c.name);
      }
    }
  }
}

TEST_F(MbEngines, SaddlePointWeightsAreBinomialProbabilities) {
  // Within a group the weights are b(a; n, theta) times one factor: their
  // ratios to the mode's, against lgammal (1e-15 here), down to 1e-300.
  // They are walked by ratios from every 32nd count, so a slip in a run or
  // in its direction shows at once.
  const std::vector<std::int32_t> sizes = {3000, 1000, 0, 1, 70};
  Problem p(sizes, {1500, 540, 0, 1, 10});
  p.problem.weights = mt::Weights::saddle_point;
  const mt::GroupTerms terms = mt::group_terms(p.problem);
  const long double c = static_cast<long double>(p.problem.above);
  const long double theta = c / static_cast<long double>(p.problem.total);
  auto log_b = [&](long double n, long double a) {
    return std::lgammal(n + 1) - std::lgammal(a + 1) - std::lgammal(n - a + 1) +
           a * std::log(theta) + (n - a) * std::log1p(-theta);
  };
  int compared = 0;
  for (std::size_t d = 0; d < sizes.size(); ++d) {
    const long double n = sizes[d];
    const auto mode = static_cast<std::int64_t>(std::floor((n + 1) * theta));
    const double at_mode = terms.weight[terms.at(d, mode)];
    for (std::int64_t a = 0; a <= terms.largest[d]; ++a) {
      const long double ratio = std::exp(log_b(n, a) - log_b(n, mode));
      if (ratio < 1e-300L) continue;
      EXPECT_NEAR(terms.weight[terms.at(d, a)] / at_mode, static_cast<double>(ratio),
                  1e-12 * static_cast<double>(ratio))
          << "group " << d << ", count " << a;
      ++compared;
    }
  }
  EXPECT_GT(compared, 2000);
  // The vectors' weights sum to `all`.
  const mt::MedianOutcome every = walk(terms);
  Problem everything(sizes, {1500, 540, 0, 1, 10});
  everything.problem.weights = mt::Weights::saddle_point;
  everything.problem.observed = -1;  // every vector reaches it
  EXPECT_NEAR(walk(mt::group_terms(everything.problem)).weight / terms.all, 1.0, 1e-13);
  EXPECT_GT(every.weight, 0);
}

TEST_F(MbEngines, AVectorOnTheThresholdIsDecidedByTheEnumerationsArithmetic) {
  // Counts permuted among groups of one size have one exact statistic, but
  // summed in group order some come out a unit in the last place apart. With
  // the threshold between two such variants the enumeration counts some of
  // them and not the others; a merged state holding both cannot decide, and
  // the second pass must, to the bit.
  const std::vector<std::int32_t> sizes(6, 5);
  for (const mt::Ordering ordering : kOrderings) {
    std::vector<std::int64_t> counts = {0, 1, 2, 3, 4, 5};
    double low = 0, high = 0;
    bool first = true;
    do {
      const double t = mt::mb_statistic(counts, sizes, 15, 30, ordering);
      low = first ? t : std::min(low, t);
      high = first ? t : std::max(high, t);
      first = false;
    } while (std::next_permutation(counts.begin(), counts.end()));
    ASSERT_LT(low, high) << "no variants to split";

    const double tolerance = tarvik::kernel::statistic_tolerance();
    Problem p(sizes, {0, 1, 2, 3, 4, 5}, ordering);
    int split = 0;
    for (double observed = high + tolerance, step = 0; step < 64; ++step) {
      observed = std::nextafter(observed, 0.0);
      if (!(observed - tolerance > low && observed - tolerance <= high)) continue;
      p.problem.observed = observed;
      const mt::GroupTerms terms = mt::group_terms(p.problem);
      const mt::MedianOutcome fast = walk(terms), reference = enumerate(terms);
      EXPECT_EQ(fast.passes, 2);
      EXPECT_NEAR(fast.weight, reference.weight, 1e-12 * reference.weight);
      ++split;
    }
    EXPECT_GT(split, 0);
  }
}

TEST_F(MbEngines, WalkAgreesWithTheEnumerationOnRandomProblems) {
  std::mt19937_64 random(20240611);
  for (int trial = 0; trial < 400; ++trial) {
    const int k = 1 + static_cast<int>(random() % 7);
    std::vector<std::int32_t> sizes(static_cast<std::size_t>(k));
    std::vector<std::int64_t> counts(sizes.size());
    double vectors = 1;
    for (std::size_t j = 0; j < sizes.size(); ++j) {
      sizes[j] = static_cast<std::int32_t>(random() % (trial % 3 == 0 ? 4 : 10));
      counts[j] = static_cast<std::int64_t>(random() % (static_cast<std::uint64_t>(sizes[j]) + 1));
      vectors *= sizes[j] + 1;
    }
    if (vectors > 2e6) continue;  // keep the enumeration short
    std::ostringstream name;  // not string sums: GCC 12 at -O3 warns falsely inside those
    name << "trial " << trial << ":";
    for (std::size_t j = 0; j < sizes.size(); ++j) name << " " << counts[j] << "/" << sizes[j];
    // The legacy entry's ordering and weights, and the native face's.
    const Problem legacy(sizes, counts);
    expect_same_weight(mt::group_terms(legacy.problem), name.str());
    const Problem native(sizes, counts, mt::Ordering::chi_square, mt::Weights::saddle_point);
    expect_same_weight(mt::group_terms(native.problem), name.str() + " (native)");
  }
}

// Through the entry, as a host calls it: groups of distinct values with the
// given counts above the median (switch 0).
struct EntryCall {
  double budget[3] = {60, -1, 0};
  double results[2] = {-5, -5};
  StatusArgs status;

  void run(const std::vector<std::int64_t>& sizes, const std::vector<std::int64_t>& counts) {
    std::int64_t total = 0, above = 0;
    for (std::size_t j = 0; j < sizes.size(); ++j) {
      total += sizes[j];
      above += counts[j];
    }
    // Values 0 .. N - 1, whose median lies between N / 2 - 1 and N / 2: group
    // j takes counts[j] values from the top half and the rest from the bottom.
    ASSERT_EQ(2 * above, total) << "the fixture needs c = N / 2";
    std::vector<double> data, group_sizes;
    double high = static_cast<double>(total) - 1, low = 0;
    for (std::size_t j = 0; j < sizes.size(); ++j) {
      for (std::int64_t i = 0; i < sizes[j]; ++i) data.push_back(i < counts[j] ? high-- : low++);
      group_sizes.push_back(static_cast<double>(sizes[j]));
    }
    const double k = static_cast<double>(sizes.size()), ignored = 0;
    EXPECT_EQ(mb_exact(data.data(), group_sizes.data(), &k, &ignored, results, budget,
                       &status.status, status.message.data()),
              0);
  }
};

TEST_F(MbEngines, EqualGroupsPastAnyEnumerationMatchAnIndependentWalk) {
  struct Case {
    int n;
    std::vector<int> counts;
  };
  const Case cases[] = {
      {20, {10, 12, 8, 9, 11, 10, 13, 7, 10, 10}},   // 10 groups of 20, p near 0.9
      {20, {14, 6, 13, 7, 12, 8, 15, 5, 10, 10}},   // p near 1e-4
      {20, {20, 20, 20, 20, 20, 0, 0, 0, 0, 0}},    // the most extreme vector
      {30, {18, 12, 19, 11, 15, 15}},               // 6 groups of 30
      {60, {35, 25, 30}},                           // 3 groups of 60
  };
  for (const Case& c : cases) {
    std::vector<std::int64_t> sizes(c.counts.size(), c.n), counts(c.counts.begin(), c.counts.end());
    EntryCall call;
    call.run(sizes, counts);
    EXPECT_EQ(call.status.status, 0);
    const double expected = static_cast<double>(tarvik::testing::equal_groups_p_value(c.n, c.counts));
    // The weights carry the log-gamma series' error, about 2e-11 each.
    EXPECT_NEAR(call.results[0], expected, 1e-9 * expected) << c.n << " x " << c.counts.size();
  }
}

TEST_F(MbEngines, WeightsBeyondTheDoubleRangeStayInScale) {
  // C(1200, 600) is about 4e359: unscaled, every weight product and the
  // total overflowed, and the p-value was NaN.
  struct Case {
    std::int64_t n1, n2, a1, a2;
  };
  const Case cases[] = {{600, 600, 330, 270}, {600, 600, 300, 300}, {900, 700, 480, 320}};
  for (const Case& c : cases) {
    EntryCall call;
    call.run({c.n1, c.n2}, {c.a1, c.a2});
    EXPECT_EQ(call.status.status, 0);
    const double expected =
        static_cast<double>(tarvik::testing::two_groups_p_value(c.n1, c.n2, c.a1, c.a2));
    EXPECT_NEAR(call.results[0], expected, 1e-9 * expected) << c.n1 << " " << c.a1;
  }
  // Scaled alike, the two engines still agree.
  const Problem p({400, 400, 400, 3}, {230, 190, 180, 1});
  const mt::GroupTerms terms = mt::group_terms(p.problem);
  EXPECT_TRUE(terms.scaled);
  expect_same_weight(terms, "four groups, scaled");
}

TEST_F(MbEngines, TheChiSquareTellsApartVectorsThatTheToleranceOnTTies) {
  // Two groups of 5000 with 2553 and 2447 above the median: T is about N, and
  // its tolerance spans some 1.5 in chi-square units (4.49 here), so the
  // vectors out to 2544 / 2456 count as ties (0.082 for 0.036). Ordered by
  // the chi-square each is decided as the exact comparison decides it.
  const double expected =
      static_cast<double>(tarvik::testing::two_groups_p_value(5000, 5000, 2553, 2447));
  for (const mt::Weights weights : kWeights) {
    const Problem chisq({5000, 5000}, {2553, 2447}, mt::Ordering::chi_square, weights);
    const mt::GroupTerms terms = mt::group_terms(chisq.problem);
    EXPECT_NEAR(walk(terms).weight / terms.all, expected, 1e-9 * expected);
    // The default stays the legacy entry's.
    const Problem t({5000, 5000}, {2553, 2447}, mt::Ordering::brown_mood_t, weights);
    const mt::GroupTerms t_terms = mt::group_terms(t.problem);
    EXPECT_GT(walk(t_terms).weight / t_terms.all, 2 * expected);
  }
}

TEST_F(MbEngines, WalkEndsOnMemoryInsteadOfPassingItsCeiling) {
  // 10 groups of 20, p near 1e-4: the walk needs some hundred KiB.
  const Problem p(std::vector<std::int32_t>(10, 20), {14, 6, 13, 7, 12, 8, 15, 5, 10, 10});
  const mt::GroupTerms terms = mt::group_terms(p.problem);
  const mt::MedianOutcome reference = walk(terms);
  ASSERT_TRUE(reference.ending.complete());
  bool ran_out = false, answered = false;
  for (std::uint64_t ceiling = 1; ceiling < (std::uint64_t{1} << 26); ceiling *= 2) {
    const mt::MedianOutcome limited = walk(terms, ceiling);
    if (limited.ending.end == tarvik::frame::End::memory_ceiling) {
      ran_out = true;
      EXPECT_FALSE(answered) << "a larger ceiling ran out after a smaller one answered";
    } else {
      answered = true;
      ASSERT_TRUE(limited.ending.complete());
      EXPECT_EQ(limited.weight, reference.weight) << ceiling;
    }
  }
  EXPECT_TRUE(ran_out);
  EXPECT_TRUE(answered);
}

TEST_F(MbEngines, TermBytesAreKnownBeforeAnyIsAllocated) {
  // Two doubles per group and possible count: the entry refuses past the
  // ceiling, where neither engine could run.
  const std::int32_t big = std::numeric_limits<std::int32_t>::max();
  const std::vector<std::int32_t> sizes = {big, big, 5};
  mt::MedianProblem problem;
  problem.sizes = sizes;
  problem.total = 2 * std::int64_t{big} + 5;
  problem.above = big;
  EXPECT_EQ(mt::group_terms_bytes(problem), (2 * (std::uint64_t{big} + 1) + 6) * 16);
  EXPECT_GT(mt::group_terms_bytes(problem), tarvik::frame::kWorkingMemoryCeiling);
  problem.above = 3;
  EXPECT_EQ(mt::group_terms_bytes(problem), 3 * 4 * 16U);
}

TEST_F(MbEngines, TimeRunsOutInsideTheWalk) {
  // Ten groups of 100 far in the tail: the walk carries millions of states,
  // seconds of work; 20 ms are allowed.
  EntryCall call;
  call.budget[0] = 0.02;
  call.run(std::vector<std::int64_t>(10, 100), {100, 100, 100, 100, 70, 30, 0, 0, 0, 0});
  EXPECT_EQ(call.status.status, 7);
  EXPECT_EQ(call.status.text().rfind("Maximum time of ", 0), 0U) << call.status.text();
  EXPECT_TRUE(std::isfinite(call.results[1]));
}

}  // namespace
