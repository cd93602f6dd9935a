/*
 * Checks the ranking helpers: mid-ranks, index-order ranks, distinct values, tie sizes and
 * interval counts. Ranks start from 0, and tied values share the mean of the positions they
 * occupy. The sorting helpers share one order, in which NaN comes after every number and equals
 * other NaNs, and the NaN tests hold them to it. Small worked examples fix the conventions, and
 * random tied data is compared with ranks obtained by plain counting.
 */
#include "kernel/ranking.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace tarvik::kernel;

std::vector<double> mid_ranks_of(const std::vector<double>& v) {
  // Filled with -1, which is no valid rank, so an element left unwritten would show.
  std::vector<double> out(v.size(), -1);
  mid_ranks(v, out);
  return out;
}

// The definition: the number of smaller values plus half the other equal ones.
std::vector<double> mid_ranks_by_counting(const std::vector<double>& v) {
  std::vector<double> out;
  for (double x : v) {
    double less = 0, equal = 0;
    for (double y : v) {
      less += y < x;
      // Counts x itself, so equal is at least 1 for a number. A NaN would give 0 and a rank of
      // -0.5, so this reference serves only data without NaN.
      equal += y == x;
    }
    // For {5, 5, 1} each 5 has one smaller value and equal = 2, which gives 1 + 1/2 = 1.5.
    out.push_back(less + (equal - 1) / 2);
  }
  return out;
}

TEST(MidRanks, Examples) {
  const struct {
    std::vector<double> values, ranks;
  } cases[] = {
      {{3, 1, 2}, {2, 0, 1}},
      {{5, 5, 1}, {1.5, 1.5, 0}},
      {{2, 2, 2, 2}, {1.5, 1.5, 1.5, 1.5}},
      {{7}, {0}},
      {{}, {}},
      // Ties of large magnitude keep their mean rank.
      {{1048576, 1048576, 1}, {1.5, 1.5, 0}},
      {{1e15, 3e15, 1e15, 3e15}, {0.5, 2.5, 0.5, 2.5}},
      // Distinct values closer than any jitter stay in order next to ties.
      {{1, 1 + 1e-12, 1 + 1e-12, 1 + 2e-12, 1}, {0.5, 2.5, 2.5, 4, 0.5}},
  };
  // Exact comparison is sound because ranks are whole or half numbers, which a double holds
  // exactly.
  for (const auto& c : cases) EXPECT_EQ(mid_ranks_of(c.values), c.ranks);
}

TEST(MidRanks, AgreeWithCountingOnRandomTiedData) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<double> v(1 + rng() % 40);
    const int spread = 1 + static_cast<int>(rng() % 8);
    // At most 8 distinct values among up to 40 elements force ties, and a spread of 1 makes all
    // elements equal. The steps of 1e9 put the ties at large magnitudes of both signs.
    for (double& x : v) x = static_cast<double>(rng() % spread) * 1e9 - 3e9;
    ASSERT_EQ(mid_ranks_of(v), mid_ranks_by_counting(v));
  }
}

TEST(RankOrder, RanksFromZeroWithTiesInIndexOrder) {
  std::vector<std::int32_t> out(3);
  rank_order(std::vector<double>{0.3, 0.1, 0.2}, out);
  EXPECT_EQ(out, (std::vector<std::int32_t>{2, 0, 1}));
  std::vector<std::int32_t> tied(4);
  rank_order(std::vector<double>{0, 0, 0, 0}, tied);
  EXPECT_EQ(tied, (std::vector<std::int32_t>{0, 1, 2, 3}));
}

TEST(NaN, SortsLastAndTiesWithOtherNaNs) {
  const double nan = std::nan("");
  // 0 and 1 take ranks 0 and 1, and the two NaNs share positions 2 and 3, hence 2.5 each.
  EXPECT_EQ(mid_ranks_of({nan, 1, nan, 0}), (std::vector<double>{2.5, 1, 2.5, 0}));
  std::vector<double> out(4);
  EXPECT_EQ(distinct_values(std::vector<double>{nan, 1, nan, 1}, out), 2u);
  EXPECT_EQ(out[0], 1);
  EXPECT_TRUE(std::isnan(out[1]));
  // The three NaNs form one group of 3; the single 2 is not a tie and is left out.
  EXPECT_EQ(tie_counts(std::vector<double>{nan, 2, nan, nan}), (std::vector<std::int32_t>{3}));
}

TEST(NaN, ManyNaNsAmongValuesNeverBreakTheSort) {
  std::mt19937 rng(3);
  std::vector<double> v(1000);
  // About a third are NaN. Under plain < a NaN is neither below nor above any number, which breaks
  // the ordering std::sort requires.
  for (double& x : v) x = rng() % 3 == 0 ? std::nan("") : static_cast<double>(rng() % 50);
  std::vector<double> ranks(v.size());
  mid_ranks(v, ranks);
  for (std::size_t i = 0; i < v.size(); ++i) {
    ASSERT_GE(ranks[i], 0);
    ASSERT_LE(ranks[i], 999);
  }
  std::vector<double> sorted = v;
  sort_ascending(sorted);
  // Needs the helper's own comparison: plain < is false for any pair with a NaN, so it would
  // accept NaNs in the wrong place.
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), ascending_less));
}

TEST(DistinctValues, Examples) {
  std::vector<double> out(3, 9);
  EXPECT_EQ(distinct_values(std::vector<double>{3, 1, 3}, out), 2u);
  // The slot past the two distinct values is set to 0, not left at its earlier 9.
  EXPECT_EQ(out, (std::vector<double>{1, 3, 0}));
  std::vector<double> single(1);
  EXPECT_EQ(distinct_values(std::vector<double>{4.5}, single), 1u);
  EXPECT_EQ(single[0], 4.5);
  EXPECT_EQ(distinct_values(std::vector<double>{}, std::span<double>()), 0u);
}

TEST(TieCounts, Examples) {
  EXPECT_EQ(tie_counts(std::vector<double>{1, 2, 2, 3, 3, 3}), (std::vector<std::int32_t>{2, 3}));
  // Group sizes come in ascending order of value, not of appearance: the pair of 2s precedes the
  // three 3s, and the lone 1 is dropped.
  EXPECT_EQ(tie_counts(std::vector<double>{3, 3, 3, 1, 2, 2}), (std::vector<std::int32_t>{2, 3}));
  EXPECT_TRUE(tie_counts(std::vector<double>{1, 2, 3}).empty());
  EXPECT_TRUE(tie_counts(std::vector<double>{}).empty());
}

// Each slot counts values above the previous table entry and up to its own, so 2 falls in the
// second slot of {1, 2, 3}. The last entry does not close its interval: 9 is counted in the third
// slot, and the extra slot at the end is 0 in every case. With the unordered table {3, 1, 2}, the
// values 2 and 3 are counted twice, in the first and third slots.
TEST(ValueCounts, CountsTheIntervalsOfTheTable) {
  const struct {
    std::vector<double> values, table;
    std::vector<std::int32_t> counts;
  } cases[] = {
      {{1, 2, 2, 3, 3, 3}, {1, 2, 3}, {1, 2, 3, 0}},
      // Values between and beyond the table fall in the intervals around them.
      {{0.5, 1.5, 9, -4}, {1, 2, 3}, {2, 1, 1, 0}},
      {{1, 2}, {5}, {2, 0}},
      {{1, 2}, {}, {0}},
      // Beyond the outer bounds, or NaN: counted nowhere.
      {{2e100, -2e100, std::nan("")}, {1, 2}, {0, 0, 0}},
      // A table out of order is read interval by interval.
      {{1, 2, 3}, {3, 1, 2}, {3, 0, 2, 0}},
  };
  for (const auto& c : cases) {
    // One slot more than the table, filled with -1 to show that even the final slot is written.
    std::vector<std::int32_t> counts(c.table.size() + 1, -1);
    value_counts(c.values, c.table, counts);
    EXPECT_EQ(counts, c.counts);
  }
}

}  // namespace
