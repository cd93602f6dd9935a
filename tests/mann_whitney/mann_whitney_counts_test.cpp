// The counting method against the walk, and its two engines against each
// other and against values known by other means.
#include "rank_tests/mann_whitney_counts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "frame/clock.hpp"
#include "frame/state.hpp"
#include "kernel/log_gamma.hpp"
#include "mann_whitney/oracle.hpp"
#include "mann_whitney/samples.hpp"
#include "rank_tests/mann_whitney.hpp"
#include "support/library.hpp"

namespace {

using namespace tarvik;
using rank_tests::MannWhitneyMethod;
using rank_tests::RankSumTallies;
using Vector = std::vector<double>;
using tarvik::testing::sequence;

// The library keeps state between calls, so each test starts from a reset to stay independent of
// the order in which tests run.
class MwCounts : public ::testing::Test {
 protected:
  void SetUp() override { tarvik::testing::reset_library(); }
};

// A started budget with a limit too large to run out. The record is declared before the budget
// because members are initialised in that order, and the budget's constructor is handed the
// record.
struct Budget {
  double record[2] = {1e9, 0};
  frame::Budget budget;
  explicit Budget(std::uint64_t ceiling = frame::kWorkingMemoryCeiling) : budget(record, ceiling) {
    budget.start();
  }
};

// Every call gets a budget of its own, so no time or memory carries over from one method to the
// next. The ending is dropped: a run that stopped early would show only in its tallies.
RankSumTallies tallies(const Vector& first, const Vector& second, MannWhitneyMethod method,
                       std::uint64_t ceiling = frame::kWorkingMemoryCeiling) {
  Budget b(ceiling);
  return rank_tests::mann_whitney_exact(first, second, method, b.budget).tallies;
}

// Plain equality, for whole counts small enough that a double holds them without rounding.
void expect_same(const RankSumTallies& got, const RankSumTallies& want) {
  EXPECT_EQ(got.total, want.total);
  EXPECT_EQ(got.lower, want.lower);
  EXPECT_EQ(got.upper, want.upper);
  EXPECT_EQ(got.two_sided, want.two_sided);
}

// The tolerance is relative, since the counts span hundreds of orders of magnitude. A wanted zero
// must therefore be met exactly, and a NaN fails the comparison.
void expect_close(double got, double want) {
  EXPECT_LE(std::fabs(got - want), 1e-12 * want) << got << " against " << want;
}

// Whole numbers from 0 to values - 1, plus 0, 1 or 2 times the jitter. A jitter of 0.5 mixes in
// halves yet still makes ties: 3 + 2 * 0.5 equals 4 + 0 * 0.5. The modulus requires values to be
// at least 1.
Vector draws(std::mt19937_64& g, int count, int values, double jitter = 0) {
  Vector v;
  for (int i = 0; i < count; ++i) {
    v.push_back(static_cast<double>(g() % static_cast<unsigned>(values)) +
                jitter * static_cast<double>(g() % 3));
  }
  return v;
}

// Cases the walk visits one by one within a second: the counting must give
// its tallies bit for bit (all counts are below 2^53).
TEST_F(MwCounts, MatchesTheWalkBitForBit) {
  // The table's drawn samples take their numbers from this one generator in order, so a drawn case
  // inserted early changes those after it.
  std::mt19937_64 g(3);
  const struct {
    const char* name;
    Vector first, second;
  } cases[] = {
      {"untied, W at E", sequence(0, 10, 2), sequence(1, 10, 2)},
      {"untied, W in the tail", sequence(0, 9, 3), sequence(2, 12)},
      {"untied, first sample larger", sequence(5, 13), sequence(0, 7, 3)},
      {"values 0..3", draws(g, 11, 4), draws(g, 9, 4)},
      {"tie groups of equal size", Vector{0, 1, 2, 3, 0, 1, 2, 3, 0, 1},
       Vector{2, 3, 0, 1, 2, 3, 0, 1, 2, 3}},
      {"two tied pairs among distinct values", Vector{1, 2, 2, 5, 7, 9, 11, 13, 15, 17},
       Vector{0, 3, 4, 6, 8, 10, 12, 14, 16, 17}},
      {"first sample larger, values 0..5", draws(g, 14, 6), draws(g, 6, 6)},
      {"all tied but one", Vector(12, 4.0), Vector{4, 4, 4, 4, 4, 4, 4, 9}},
      {"one against many", Vector{7.5}, sequence(0, 19)},
      {"NaN values", Vector{NAN, 1, 2, NAN, 5, 3}, Vector{NAN, 0, 4, 6, 2, 8, 9, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_same(tallies(c.first, c.second, MannWhitneyMethod::distribution),
                tallies(c.first, c.second, MannWhitneyMethod::visit_all));
  }
}

TEST_F(MwCounts, MatchesTheWalkOnSeededSmallSamples) {
  std::mt19937_64 g(11);
  for (int i = 0; i < 300; ++i) {
    // Sizes run from 0 to 8, so empty samples occur too, and the walk never faces more than C(16,
    // 8) = 12870 arrangements.
    const int n1 = static_cast<int>(g() % 9), n2 = static_cast<int>(g() % 9);
    // From 1 to 12 distinct values; with 1 and no jitter the whole pool is tied.
    const int values = 1 + static_cast<int>(g() % 12);
    const double jitter = g() % 3 == 0 ? 0.5 : 0;
    const Vector first = draws(g, n1, values, jitter), second = draws(g, n2, values, jitter);
    SCOPED_TRACE(::testing::PrintToString(first) + " " + ::testing::PrintToString(second));
    expect_same(tallies(first, second, MannWhitneyMethod::distribution),
                tallies(first, second, MannWhitneyMethod::visit_all));
  }
}

// Counts past 2^53, against exact 64-bit counts: within 1e-12.
TEST_F(MwCounts, MatchesExactCountsPast2To53) {
  std::mt19937_64 g(5);
  // The loops below tie values within a sample: the first triple 0, 1, 2 becomes 1, 1, 2. In the
  // high sample every fourth element becomes 40, joining the 40 already there, and the second
  // sample's two 40s carry that tie across samples.
  Vector tied_low = sequence(0, 30), tied_high = sequence(26, 30);
  for (int i = 0; i < 30; i += 3)
    tied_low[static_cast<std::size_t>(i)] = tied_low[static_cast<std::size_t>(i) + 1];
  for (int i = 0; i < 30; i += 4) tied_high[static_cast<std::size_t>(i)] = 40;
  Vector tied_second = sequence(0, 25);
  tied_second.insert(tied_second.end(), {26, 40, 40});
  const struct {
    const char* name;
    Vector first, second;
  } cases[] = {
      {"untied, W at E", sequence(0, 32, 2), sequence(1, 32, 2)},
      {"untied, W in the tail", sequence(0, 32, 2), sequence(43, 32, 2)},
      {"untied, first sample larger", sequence(25, 40, 2), sequence(0, 24, 2)},
      {"tied 30 vs 30", tied_low, tied_high},
      {"tied, first sample larger", tied_high, tied_second},
      {"values 0..4", draws(g, 32, 5), draws(g, 32, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RankSumTallies fast = tallies(c.first, c.second, MannWhitneyMethod::distribution);
    const tarvik::testing::Tails exact = tarvik::testing::exact_tails(c.first, c.second);
    // 2^53, the limit below which doubles hold every whole number. The check proves that each case
    // really goes past it; the largest total, C(64, 32) or about 1.8e18, still fits in 64 bits.
    EXPECT_GT(exact.total, 9007199254740992.0);
    expect_close(fast.total, exact.total);
    expect_close(fast.lower, exact.lower);
    expect_close(fast.upper, exact.upper);
    expect_close(fast.two_sided, exact.two_sided);
  }
}

// With W = 500 * 501 / 2 + u at 500 vs 500 untied, the lower tail counts the
// ways of U <= u; while u stays below both sizes those are the partitions of
// 0..u, found here by the textbook recurrence.
TEST_F(MwCounts, UntiedLowerTailCountsPartitions) {
  constexpr int u = 60;
  std::vector<double> partitions(u + 1, 0.0);
  partitions[0] = 1;
  // After the pass for a given part, partitions[s] counts the ways to write s with parts up to
  // that size. Going upwards in s lets a part be used again: after parts 1 and 2, the entry for 4
  // is 3, from 1+1+1+1, 2+1+1 and 2+2.
  for (int part = 1; part <= u; ++part) {
    for (int s = part; s <= u; ++s)
      partitions[static_cast<std::size_t>(s)] += partitions[static_cast<std::size_t>(s - part)];
  }
  double up_to_u = 0;
  for (const double p : partitions) up_to_u += p;

  // Together the samples are the values 1 to 1000, so each value is its own rank. The first holds
  // 1 to 499 and 560, where the least possible sum would have 500, which makes U = 60. The erase
  // takes 560 out of the second sample, leaving it 500 elements.
  Vector first = sequence(1, 499), second = sequence(500, 501);
  first.push_back(500 + u);
  second.erase(second.begin() + u);
  const RankSumTallies t = tallies(first, second, MannWhitneyMethod::distribution);
  EXPECT_EQ(t.lower, up_to_u);
  const double log_total = kernel::log_gamma(1001) - 2 * kernel::log_gamma(501);
  EXPECT_NEAR(std::log(t.total), log_total, 1e-10);
  // Both tails include the observed sum, so lower + upper exceeds the total by the ways to reach
  // exactly u. Without ties the distribution is symmetric, and the far tail mirrors the near one.
  expect_close(t.upper, t.total - t.lower + partitions[u]);
  expect_close(t.two_sided, 2 * t.lower);
}

// The two engines share nothing but the keys: on untied ranks they must agree
// within 1e-12 at sizes where plain doubles in the polynomial would not.
TEST_F(MwCounts, EnginesAgreeOnLargeUntiedSamples) {
  const struct { std::size_t n1, n2; } sizes[] = {{300, 300}, {150, 450}, {450, 150}, {1, 999}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.n1) + " vs " + std::to_string(s.n2));
    const std::size_t n = s.n1 + s.n2;
    std::vector<std::int64_t> keys(n);
    // Keys are doubled ranks, which keeps the midranks of ties whole. The smallest key sum is then
    // n1(n1 + 1) and the largest lies 2 * n1 * n2 above it: 90300 and 180000 more for 300 vs 300.
    for (std::size_t i = 0; i < n; ++i) keys[i] = 2 * static_cast<std::int64_t>(i + 1);
    const auto least = static_cast<std::int64_t>(s.n1 * (s.n1 + 1));
    const auto span = static_cast<std::int64_t>(2 * s.n1 * s.n2);
    std::vector<rank_tests::KeyQuery> queries;
    // Fractions of the span, covering both ends and both sides of the middle. Some land between
    // reachable sums: for 1 vs 999, 0.02 * 1998 is cut to 39 and gives key 41, while every sum of
    // these keys is even.
    for (const double at : {0.0, 0.02, 0.3, 0.49, 0.5, 0.51, 0.9, 1.0}) {
      const auto key = least + static_cast<std::int64_t>(at * static_cast<double>(span));
      queries.push_back({key, false});
      queries.push_back({key, true});
    }
    Budget b;
    frame::PacedCheck paced(b.budget, rank_tests::kWorkPerClockRead);
    const rank_tests::KeyCounts poly = rank_tests::untied_key_counts(s.n1, s.n2, queries, paced);
    const rank_tests::KeyCounts split = rank_tests::split_key_counts(keys, s.n1, queries, paced);
    // Asserted before any comparison, because the counts of an engine that stopped early would
    // mean nothing.
    ASSERT_TRUE(poly.ending.complete());
    ASSERT_TRUE(split.ending.complete());
    expect_close(poly.total, split.total);
    for (std::size_t q = 0; q < queries.size(); ++q) {
      SCOPED_TRACE(q);
      expect_close(poly.counts[q], split.counts[q]);
    }
  }
}

// Binomial counts past the range of a double, against Python's whole
// numbers: comb(1200, 600) / 2^1100 and comb(5000, 2500) / 2^4990.
TEST_F(MwCounts, BinomialCountsPastTheRangeOfADouble) {
  // C(60, 30) is above 2^53 but divisible by 16, the spacing of doubles at that size, so exact
  // equality can be asked.
  EXPECT_EQ(rank_tests::binomial_count(60, 30).times_power_of_two(0), 118264581564861424.0);
  expect_close(rank_tests::binomial_count(1200, 600).times_power_of_two(1100), 2.919164217188705e+28);
  expect_close(rank_tests::binomial_count(5000, 2500).times_power_of_two(4990), 11.554024955371359);
  EXPECT_EQ(rank_tests::binomial_count(7, 0).times_power_of_two(0), 1);
  // Whole while below 2^63 (C(66, 33)), a double-double on from there.
  for (const auto& [n, count] : {std::pair{66, 7219428434016265740.0L}, std::pair{68, 28453041475240576740.0L}}) {
    // hi and lo are added as long double because a double alone could not hold these counts. The
    // second is above 2^64 but even, so a 64-bit significand is enough for it.
    const rank_tests::BigCount c = rank_tests::binomial_count(n, n / 2);
    EXPECT_EQ(static_cast<long double>(c.hi) + c.lo, count) << n;
  }
}

TEST_F(MwCounts, PastTheMemoryCeilingTheBulkWalkAnswers) {
  const struct {
    Vector first, second;
  } cases[] = {
      {sequence(0, 9, 2), sequence(1, 9, 2)},
      {Vector{1, 1, 2, 3, 3, 3, 5, 8}, Vector{0, 1, 2, 2, 4, 4, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    // With a ceiling of 64 the counting routine must refuse and leave its tallies at zero.
    // mann_whitney_exact, given the same ceiling and asked for the distribution, must still
    // answer, with the tallies of the bulk walk.
    Budget b(64);
    const rank_tests::RankSumOutcome refused =
        rank_tests::count_rank_sums(rank_tests::rank_sum_problem(c.first, c.second), b.budget);
    EXPECT_EQ(refused.ending.end, frame::End::memory_ceiling);
    EXPECT_EQ(refused.tallies.total, 0);
    expect_same(tallies(c.first, c.second, MannWhitneyMethod::distribution, 64),
                tallies(c.first, c.second, MannWhitneyMethod::bulk_enumeration));
  }
}

// A budget already spent: the counting stops at its first reading of the
// clock, in the entry routine or in either engine, and says so.
TEST_F(MwCounts, SpentBudgetStopsEveryEngine) {
  // A limit of zero and a start 8000 clock ticks in the past, which has to read as at least 8 in
  // the reported elapsed time.
  double record[2] = {0, static_cast<double>(frame::clock_ticks()) - 8000};
  frame::Budget spent(record);

  const rank_tests::RankSumOutcome outcome =
      rank_tests::count_rank_sums(rank_tests::rank_sum_problem(Vector{1, 2}, Vector{3}), spent);
  EXPECT_EQ(outcome.ending.end, frame::End::time_limit);
  EXPECT_GE(outcome.ending.elapsed, 8);
  EXPECT_EQ(outcome.tallies.total, 0);

  const std::vector<std::int64_t> keys = {2, 4, 6, 6, 10, 12};
  const std::vector<rank_tests::KeyQuery> queries = {{14, false}};
  for (const bool untied : {true, false}) {
    // Each engine gets its own budget and pacing, built from the same spent record. The problem is
    // tiny, so an engine that put off its first clock reading until much work was done would
    // finish and report a complete run.
    frame::Budget fresh(record);
    frame::PacedCheck paced(fresh, rank_tests::kWorkPerClockRead);
    const rank_tests::KeyCounts counts =
        untied ? rank_tests::untied_key_counts(3, 3, queries, paced)
               : rank_tests::split_key_counts(keys, 3, queries, paced);
    EXPECT_EQ(counts.ending.end, frame::End::time_limit);
    EXPECT_GE(counts.ending.elapsed, 8);
  }
}

}  // namespace
