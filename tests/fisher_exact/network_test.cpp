// The stores, the daughter enumeration, the chi-square tail and the fixed time
// check of the network, on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "fisher_exact/fexact_attempt.hpp"
#include "fisher_exact/gamma_series.hpp"
#include "fisher_exact/next_daughter.hpp"
#include "fisher_exact/sort_ints.hpp"
#include "fisher_exact/stores.hpp"
#include "fisher_exact/workspace.hpp"
#include "frame/budget.hpp"
#include "frame/clock.hpp"
#include "support/library.hpp"

namespace {

using namespace tarvik::fexact;

TEST(SortInts, SortsAscending) {
  const std::vector<std::vector<std::int32_t>> cases = {
      {}, {5}, {3, 1, 2}, {2, 2, 2, 2}, {5, 4, 3, 2, 1}, {1, 2, 3, 4}, {0, -3, 7, 0, 2, -3}};
  for (auto v : cases) {
    auto want = v;
    std::sort(want.begin(), want.end());
    sort_ints(v);
    EXPECT_EQ(v, want);
  }
  std::mt19937 rng(3);
  for (int it = 0; it < 200; ++it) {
    std::vector<std::int32_t> v(rng() % 1000);
    for (auto& x : v) x = static_cast<std::int32_t>(rng() % 50);
    auto want = v;
    std::sort(want.begin(), want.end());
    sort_ints(v);
    ASSERT_EQ(v, want);
  }
}

// Every column 0 <= d <= T placing n, in the enumeration's order.
std::vector<std::vector<std::int32_t>> daughters(const std::vector<std::int32_t>& T, std::int32_t n) {
  std::vector<std::vector<std::int32_t>> out;
  std::vector<std::int32_t> d(T.size());
  DaughterCursor cursor;
  if (!first_daughter(T, n, d, cursor)) return out;
  do {
    out.push_back(d);
  } while (next_daughter(T, d, cursor) && out.size() < 100000);
  return out;
}

TEST(NextDaughter, EnumeratesEveryColumnOnce) {
  // All ascending open totals with entries up to 4 over 1 to 4 rows, and every
  // column total they can hold.
  std::vector<std::vector<std::int32_t>> totals = {{}};
  for (int r = 1; r <= 4; ++r) {
    std::vector<std::vector<std::int32_t>> longer;
    for (const auto& t : totals) {
      for (std::int32_t x = t.empty() ? 0 : t.back(); x <= 4; ++x) {
        auto u = t;
        u.push_back(x);
        longer.push_back(u);
      }
    }
    totals = longer;
    for (const auto& T : totals) {
      std::int32_t sum = 0;
      for (auto t : T) sum += t;
      for (std::int32_t n = 0; n <= sum; ++n) {
        std::set<std::vector<std::int32_t>> want;
        std::vector<std::int32_t> d(T.size(), 0);
        // Odometer over 0 <= d_i <= T_i.
        for (;;) {
          std::int32_t s = 0;
          for (auto x : d) s += x;
          if (s == n) want.insert(d);
          std::size_t i = 0;
          while (i < d.size() && d[i] == T[i]) d[i++] = 0;
          if (i == d.size()) break;
          ++d[i];
        }
        const auto got = daughters(T, n);
        SCOPED_TRACE(::testing::PrintToString(T) + " n=" + std::to_string(n));
        EXPECT_EQ(std::set<std::vector<std::int32_t>>(got.begin(), got.end()), want);
        EXPECT_EQ(got.size(), want.size());
      }
    }
  }
  // A column the totals cannot hold has no daughter.
  EXPECT_TRUE(daughters({1, 2}, 4).empty());
}

TEST(GammaSeries, RegularizedLowerIncompleteGamma) {
  // P(1, y) = 1 - exp(-y); P(1/2, y) = erf(sqrt y); P(2, y) = 1 - (1 + y) exp(-y).
  for (double y : {0.1, 0.5, 1.0, 2.5, 6.0, 15.0}) {
    EXPECT_NEAR(gamma_series(y, 1), 1 - std::exp(-y), 1e-5 * (1 - std::exp(-y)));
    EXPECT_NEAR(gamma_series(y, 0.5), std::erf(std::sqrt(y)), 1e-5 * std::erf(std::sqrt(y)));
    EXPECT_NEAR(gamma_series(y, 2), 1 - (1 + y) * std::exp(-y), 1e-5 * (1 - (1 + y) * std::exp(-y)));
  }
  EXPECT_EQ(gamma_series(0, 2), 0);
  EXPECT_EQ(gamma_series(-1, 2), 0);
  EXPECT_EQ(gamma_series(3, 0), 0);
  EXPECT_EQ(gamma_series(1e6, 2), 0);  // exp underflows
}

// A work block partitioned for an nrow x ncol table of the given total.
struct Block {
  Block(std::int64_t units, std::int32_t nrow, std::int32_t ncol, std::int64_t total)
      : memory(static_cast<std::size_t>(units / 2) + 1) {
    ok = partition(memory.data(), units, nrow, ncol, total, kStoreMultiplier, ws);
    if (ok) {
      second.assign(static_cast<std::size_t>(ws.ldstp), 0);
      ws.past_freq[1] = second;
    }
  }
  std::vector<double> memory, second;
  Workspace ws;
  bool ok = false;
};

TEST(Workspace, PartitionFixesTheStoreSizes) {
  // 2 x 3, total 10: log_fact 22 units, totals and radix 9, daughter and
  // remaining 4, integer scratch max(5 K + 2 K c, 7 c + 800) = 821, real
  // scratch 2 x max(c + 401, K) = 808 (from the even unit 856): array 9
  // starts at unit 1664.
  for (const auto& [units, ldkey] : {std::pair{1664 + 318 * 5, 4}, {1664 + 318 * 5 - 1, 3}, {1664 + 636, 1}}) {
    Block b(units, 2, 3, 10);
    ASSERT_TRUE(b.ok) << units;
    EXPECT_EQ(b.ws.ldkey, ldkey);
    EXPECT_EQ(b.ws.ldstp, 30 * ldkey);
  }
  EXPECT_FALSE(Block(1664 + 635, 2, 3, 10).ok);  // LDKEY 0: no stores
  EXPECT_FALSE(Block(1000, 2, 3, 10).ok);         // the fixed arrays do not fit
}

TEST(Stores, KeysEncodeTheOpenTotals) {
  Block b(100000, 2, 3, 2);
  ASSERT_TRUE(b.ok);
  Stores stores(b.ws);
  const std::vector<std::int32_t> rows = {1, 1};
  ASSERT_TRUE(stores.build_radix(rows));
  EXPECT_EQ(b.ws.key_radix[0], 1);
  EXPECT_EQ(b.ws.key_radix[1], 2);
  const std::vector<std::int32_t> open = {0, 1};
  EXPECT_EQ(stores.encode(open), 2);
  std::vector<std::int32_t> back(2, -1);
  stores.decode(2, back);
  EXPECT_EQ(back, open);
}

TEST(Stores, LargestKeyMustFitThirtyTwoBits) {
  Block b(100000, 4, 4, 10);
  ASSERT_TRUE(b.ok);
  Stores stores(b.ws);
  // 46340^2 = 2147395600 fits; 46341^2 does not.
  EXPECT_TRUE(stores.build_radix(std::vector<std::int32_t>{46339, 46339}));
  EXPECT_FALSE(stores.build_radix(std::vector<std::int32_t>{46340, 46340}));
  EXPECT_FALSE(stores.build_radix(std::vector<std::int32_t>{300, 300, 300, 300}));
}

// The past paths waiting at the node `key` once the stage has ended.
std::vector<std::pair<double, double>> paths_at(Stores& stores, std::int32_t key) {
  stores.end_stage();
  std::int32_t last = 0, slot = 0;
  std::vector<std::int32_t> totals(1);
  std::vector<std::pair<double, double>> out;
  while (stores.next_node(last, totals, slot)) {
    if (stores.encode(totals) != key) continue;
    for (std::int32_t e = stores.first_path(slot); e > 0; e = stores.next_path(e)) {
      out.emplace_back(stores.path_length(e), stores.path_frequency(e));
    }
  }
  return out;
}

TEST(Stores, PastPathsWithinToleranceMerge) {
  const struct {
    double second;
    std::vector<std::pair<double, double>> want;
  } cases[] = {
      {1.0 + 2e-7, {{1.0, 5}}},
      {1.0 + 4e-7, {{1.0, 2}, {1.0 + 4e-7, 3}}},
      {1.0 - 4e-7, {{1.0, 2}, {1.0 - 4e-7, 3}}},
  };
  for (const auto& c : cases) {
    Block b(100000, 1, 3, 20);
    ASSERT_TRUE(b.ok);
    Stores stores(b.ws);
    stores.clear();
    ASSERT_TRUE(stores.build_radix(std::vector<std::int32_t>{20}));
    stores.set_up_root();
    stores.store_past_path(1.0, 7, 2, true);
    stores.store_past_path(c.second, 7, 3, false);
    EXPECT_EQ(paths_at(stores, 7), c.want);
  }
}

TEST(Stores, FullStoresAskForMoreWorkspace) {
  Block b(1664 + 318 * 3, 2, 3, 10);  // LDKEY 2, LDSTP 60
  ASSERT_TRUE(b.ok);
  ASSERT_EQ(b.ws.ldkey, 2);
  {
    // A third daughter in a half of two slots.
    Stores stores(b.ws);
    stores.clear();
    stores.set_up_root();
    EXPECT_EQ(stores.store_past_path(1.0, 1, 1, true), Stored::yes);
    EXPECT_EQ(stores.store_past_path(1.0, 2, 1, true), Stored::yes);
    EXPECT_EQ(stores.store_past_path(1.0, 3, 1, true), Stored::keys_full);
  }
  {
    // 61 distinct lengths at one daughter.
    Stores stores(b.ws);
    stores.clear();
    stores.set_up_root();
    for (int i = 0; i < 60; ++i) EXPECT_EQ(stores.store_past_path(i * 1e-3, 1, 1, i == 0), Stored::yes);
    EXPECT_EQ(stores.store_past_path(1.0, 1, 1, false), Stored::paths_full);
  }
  {
    // The bound cache holds 2 x LDKEY daughters per stage.
    Stores stores(b.ws);
    stores.clear();
    for (std::int32_t key = 10; key < 14; ++key) EXPECT_GE(stores.bound_entry(key), 0);
    EXPECT_EQ(stores.bound_entry(12), stores.bound_entry(12));  // found again
    EXPECT_EQ(stores.bound_entry(14), -1);
    stores.end_stage();  // a new stage empties it
    EXPECT_GE(stores.bound_entry(14), 0);
  }
}

TEST(FixedTimeLimit, StopsStagesAboveTwoAfterSevenSeconds) {
  // Started 8 seconds ago with a limit of 100: check B fires at the first
  // daughter of a stage above 2, and only there.
  const struct {
    std::int32_t nrow, ncol;
    std::vector<std::int32_t> table;
    double status;
  } cases[] = {
      {3, 3, {2, 0, 1, 1, 3, 0, 0, 1, 4}, 7},
      {2, 4, {1, 2, 3, 0, 0, 4, 2, 2}, 7},
      {4, 2, {1, 2, 3, 0, 0, 4, 2, 2}, 7},  // the longer dimension is 4
      {2, 2, {3, 1, 1, 3}, 0},              // only the last stage
  };
  for (const auto& c : cases) {
    for (const Method method : {Method::reference, Method::fast}) {
      double record[2] = {100, static_cast<double>(tarvik::frame::clock_ticks() - 8000)};
      tarvik::frame::Budget budget(record);
      const Attempt a = method == Method::fast
                            ? fast_attempt(c.nrow, c.ncol, c.table, c.nrow, 200000, budget)
                            : fexact_attempt(c.nrow, c.ncol, c.table, c.nrow, Thresholds{}, 200000, budget);
      EXPECT_EQ(a.returned, 0);
      EXPECT_EQ(a.ending.complete() ? 0 : a.ending.code, c.status) << c.nrow << " x " << c.ncol;
      if (c.status == 7) {
        EXPECT_EQ(a.ending.end, tarvik::frame::End::refused);
        EXPECT_EQ(a.ending.message, "Maximum time exceeded");
      }
    }
  }
}

}  // namespace
