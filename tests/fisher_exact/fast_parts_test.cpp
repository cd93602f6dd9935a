// The pieces of the fast walk on their own: the two-row walk against every
// split, and the sums over ascending lengths against long-double sums.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include <algorithm>
#include <map>

#include "fisher_exact/ascending_mass.hpp"
#include "fisher_exact/next_daughter.hpp"
#include "fisher_exact/sort_lengths.hpp"
#include "fisher_exact/tied_daughters.hpp"
#include "fisher_exact/two_row_walk.hpp"

namespace {

using namespace tarvik::fexact;

std::vector<double> log_facts(int n) {
  std::vector<double> L(static_cast<std::size_t>(n) + 1);
  for (int k = 0; k <= n; ++k) L[static_cast<std::size_t>(k)] = std::lgamma(k + 1.0);
  return L;
}

// Every first row x with sum s over columns from..end, x_j <= c_j.
void splits(const std::vector<std::int32_t>& cols, std::size_t j, int s, double sum, const std::vector<double>& L,
            TwoRowWalk::Extremes& out, bool& any) {
  if (j == cols.size()) {
    if (s != 0) return;
    out.smallest = any ? std::min(out.smallest, sum) : sum;
    out.largest = any ? std::max(out.largest, sum) : sum;
    any = true;
    return;
  }
  for (int x = 0; x <= std::min(s, cols[j]); ++x) {
    splits(cols, j + 1, s - x, sum + L[static_cast<std::size_t>(x)] + L[static_cast<std::size_t>(cols[j] - x)], L,
           out, any);
  }
}

TEST(TwoRowWalk, ExtremesOfEverySuffixAndFirstRow) {
  const auto L = log_facts(200);
  std::mt19937 rng(17);
  for (int it = 0; it < 40; ++it) {
    std::vector<std::int32_t> cols(1 + rng() % 6);
    for (auto& c : cols) c = static_cast<std::int32_t>(rng() % 9);
    const std::int32_t smax = static_cast<std::int32_t>(rng() % 12);
    const TwoRowWalk walk(cols, smax, L);
    for (std::size_t from = 0; from < cols.size(); ++from) {
      std::int32_t suffix = 0;
      for (std::size_t j = from; j < cols.size(); ++j) suffix += cols[j];
      for (std::int32_t s = 0; s <= std::min(smax, suffix); ++s) {
        const std::vector<std::int32_t> tail(cols.begin() + static_cast<std::ptrdiff_t>(from), cols.end());
        TwoRowWalk::Extremes want;
        bool any = false;
        splits(tail, 0, s, 0, L, want, any);
        ASSERT_TRUE(any);
        const TwoRowWalk::Extremes got = walk.at(from, s);
        EXPECT_NEAR(got.smallest, want.smallest, 1e-12) << ::testing::PrintToString(tail) << " s=" << s;
        EXPECT_NEAR(got.largest, want.largest, 1e-12) << ::testing::PrintToString(tail) << " s=" << s;
      }
    }
  }
}

TEST(TwoRowWalk, OneQueryIsTheWalksFirstSuffixBitForBit) {
  // The one-query form walks only what (0, s) reads; the network's bounds
  // (and so the legacy entries' answers) rest on its giving the same bits.
  const auto L = log_facts(400);
  std::mt19937 rng(41);
  for (int it = 0; it < 200; ++it) {
    std::vector<std::int32_t> cols(1 + rng() % 7);
    std::int32_t total = 0;
    for (auto& c : cols) total += c = static_cast<std::int32_t>(rng() % 40);
    const auto s = static_cast<std::int32_t>(rng() % (total + 1));
    const TwoRowWalk walk(cols, s, L);
    const TwoRowWalk::Extremes one = two_row_extremes(cols, s, L);
    ASSERT_EQ(one.smallest, walk.at(0, s).smallest) << ::testing::PrintToString(cols) << " s=" << s;
    ASSERT_EQ(one.largest, walk.at(0, s).largest) << ::testing::PrintToString(cols) << " s=" << s;
  }
}

TEST(TwoRowWalk, OneQueryHoldsOnlyTheStatesItReads) {
  // A small column beside a large one, asked for a large first row: of the
  // 3 x 50001 first-row totals the one-query walk reads some 150, and it
  // costs and holds only those. Its extremes are those of the 76 splits.
  const std::vector<std::int32_t> cols = {75, 150000};
  const std::int32_t s = 50000;
  const auto L = log_facts(150075);
  EXPECT_GT(TwoRowWalk::cost(cols, s), std::uint64_t{1'000'000'000});
  EXPECT_LT(TwoRowWalk::reach_cost(cols, s), std::uint64_t{20'000});
  TwoRowWalk::Extremes want{INFINITY, -INFINITY};
  for (std::int32_t x = 0; x <= 75; ++x) {
    const double sum = L[static_cast<std::size_t>(x)] + L[static_cast<std::size_t>(75 - x)] +
                       L[static_cast<std::size_t>(s - x)] + L[static_cast<std::size_t>(150000 - (s - x))];
    want.smallest = std::min(want.smallest, sum);
    want.largest = std::max(want.largest, sum);
  }
  const TwoRowWalk::Extremes got = two_row_extremes(cols, s, L);
  EXPECT_NEAR(got.smallest, want.smallest, 1e-9);
  EXPECT_NEAR(got.largest, want.largest, 1e-9);
}

TEST(TwoRowWalk, ReadsATableThatEndsAtTheLargestColumnTotal) {
  // The deviance form stops its table at the largest total of a column. A
  // network with two open columns walks its rows, whose totals may pass
  // that: no table's cell does, and the extremes are those of every split.
  const std::vector<std::int32_t> rows = {4, 6, 9};  // the walk's "columns"
  const std::int32_t first_col = 8;                  // the other column holds 11
  const auto full = log_facts(19);
  const std::vector<double> short_table(full.begin(), full.begin() + 12);
  TwoRowWalk::Extremes want;
  bool any = false;
  splits(rows, 0, first_col, 0, full, want, any);
  ASSERT_TRUE(any);
  const TwoRowWalk::Extremes got = two_row_extremes(rows, first_col, short_table);
  EXPECT_NEAR(got.smallest, want.smallest, 1e-12);
  EXPECT_NEAR(got.largest, want.largest, 1e-12);
}

TEST(TwoRowWalk, StopsOnceItsBudgetHasStopped) {
  const auto L = log_facts(8000);
  tarvik::frame::Budget budget(1e-9, tarvik::frame::kWorkingMemoryCeiling);
  const std::vector<std::int32_t> cols = {4000, 4000, 4000};
  const TwoRowWalk walk(cols, 4000, L, &budget);
  EXPECT_TRUE(walk.stopped());
  EXPECT_EQ(budget.end(), tarvik::frame::End::time_limit);
}

TEST(AscendingMass, SumsAcrossSpansFarApart) {
  // Lengths spread over some 2000 units, far beyond the range of one double's
  // exponent, with shifts that make each prefix sum a probability.
  std::vector<double> v, q;
  std::mt19937 rng(3);
  double x = -2000;
  for (int i = 0; i < 400; ++i) {
    x += 10.0 * (rng() % 1000) / 1000.0;
    v.push_back(x);
    q.push_back(1 + rng() % 7);
  }
  AscendingMass mass;
  mass.assign(v, q);
  EXPECT_GT(mass.spans(), 2u);
  for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{57}, std::size_t{200}, v.size()}) {
    // A shift that puts the largest of the first `count` lengths at -3.
    const double shift = count ? -3 - v[count - 1] : 0;
    long double want = 0;
    for (std::size_t i = 0; i < count; ++i) want += q[i] * std::exp(static_cast<long double>(v[i] + shift));
    const double got = mass.below(count, shift);
    EXPECT_NEAR(got, static_cast<double>(want), 1e-13 * static_cast<double>(want) + 1e-300) << count;
  }
  // Sums asked for out of order come out the same.
  AscendingMass again;
  again.assign(v, q);
  const double late = again.below(300, -v[299]);
  EXPECT_EQ(again.below(10, -v[9]), mass.below(10, -v[9]));
  EXPECT_EQ(late, mass.below(300, -v[299]));
}

TEST(SortLengths, OrdersAsTheStandardSortAndCarriesTheIndex) {
  std::mt19937 rng(29);
  for (int it = 0; it < 20; ++it) {
    std::vector<double> v(1 + rng() % 3000);
    // Close values (the high digits agree), some equal, a few below zero.
    for (auto& x : v) x = 40.0 + static_cast<double>(rng() % 100000) * 1e-4 - (rng() % 50 == 0 ? 45.0 : 0.0);
    const std::vector<double> before = v;
    std::vector<std::size_t> order(v.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::vector<std::uint64_t> keys, spare;
    sort_lengths(v, keys, spare, order);
    std::vector<double> want = before;
    std::sort(want.begin(), want.end());
    ASSERT_EQ(v, want);
    for (std::size_t i = 0; i < v.size(); ++i) ASSERT_EQ(before[order[i]], v[i]);
  }
}

TEST(TiedDaughters, StandForEveryOrderedDaughter) {
  // Every column the ordered enumeration lists, keyed by what it leaves (the
  // sorted open totals) and by the multiset of its counts, which fixes the
  // arc length: the tied listing must give each key the same number.
  std::mt19937 rng(23);
  for (int it = 0; it < 300; ++it) {
    std::vector<std::int32_t> open(1 + rng() % 6);
    for (auto& t : open) t = static_cast<std::int32_t>(rng() % 5);  // many ties, zeros too
    std::sort(open.begin(), open.end());
    std::int32_t sum = 0;
    for (auto t : open) sum += t;
    const auto n = static_cast<std::int32_t>(rng() % (sum + 2));
    using Key = std::pair<std::vector<std::int32_t>, std::vector<std::int32_t>>;
    auto key_of = [&](std::span<const std::int32_t> d) {
      std::vector<std::int32_t> left(open.size()), counts(d.begin(), d.end());
      for (std::size_t i = 0; i < open.size(); ++i) left[i] = open[i] - d[i];
      std::sort(left.begin(), left.end());
      std::sort(counts.begin(), counts.end());
      return Key{left, counts};
    };
    std::map<Key, double> ordered, tied;
    std::vector<std::int32_t> d(open.size());
    tarvik::fexact::DaughterCursor cursor;
    if (tarvik::fexact::first_daughter(open, n, d, cursor)) {
      do {
        ordered[key_of(d)] += 1;
      } while (tarvik::fexact::next_daughter(open, d, cursor));
    }
    TiedDaughters split;
    if (split.first(open, n)) {
      do {
        const auto column = split.column();
        std::int32_t placed = 0;
        for (std::size_t i = 0; i < open.size(); ++i) {
          ASSERT_LE(column[i], open[i]);
          ASSERT_GE(column[i], 0);
          placed += column[i];
        }
        ASSERT_EQ(placed, n);
        tied[key_of(column)] += split.multiplicity();
      } while (split.next());
    }
    SCOPED_TRACE(::testing::PrintToString(open) + " n=" + std::to_string(n));
    EXPECT_EQ(tied, ordered);
  }
}

}  // namespace
