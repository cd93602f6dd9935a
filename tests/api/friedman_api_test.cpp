// tarvik_friedman: against an independent enumeration, against
// friedman_exact, on counts past the range of a double, and its input
// policy, methods and controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "kernel/generators.hpp"
#include "rank_tests/friedman.hpp"
#include "rank_tests/kw_friedman_oracles.hpp"
#include "tarvik.h"
#include "tarvik/api.h"

namespace {

using tarvik::testing::friedman_oracle::Blocks;

// Starts from the library's initial option values, so a field that a test does not set keeps its
// starting value. The initialisation has to come before the method is stored, as it fills the
// whole struct.
tarvik_options options_for(int method) {
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = method;
  return o;
}

// Lays the blocks end to end: the value of treatment i in block j lands at j * k + i. Only equally
// long blocks give that layout.
std::vector<double> flat(const Blocks& blocks) {
  std::vector<double> out;
  for (const auto& block : blocks) out.insert(out.end(), block.begin(), block.end());
  return out;
}

// The call is told one width, that of blocks[0], so there must be at least one block and the
// others must be as long; a shorter one would let the call read past the end of data. Tests of
// malformed shapes call tarvik_friedman directly instead.
tarvik_result friedman(const Blocks& blocks, const tarvik_options& o) {
  const std::vector<double> data = flat(blocks);
  tarvik_result r;
  tarvik_result_init(&r);
  const int status = tarvik_friedman(data.data(), blocks.size(), blocks[0].size(), &o, &r);
  // Checked on each call made through this helper: the returned code and the status stored in the
  // result must agree, so the tests need only look at r.status. EXPECT rather than ASSERT, because
  // gtest's ASSERT macros need a function returning void.
  EXPECT_EQ(status, r.status);
  return r;
}

tarvik_result exact(const Blocks& blocks) {
  return friedman(blocks, options_for(TARVIK_METHOD_EXACT));
}

// The independent oracles of kw_friedman_oracles.hpp.
using tarvik::testing::friedman_oracle::enumerate;
using tarvik::testing::friedman_oracle::oracle_s;

// One data set and the label that SCOPED_TRACE prints when it fails; each inner vector is a block,
// with one value per treatment.
struct Case {
  const char* name;
  Blocks blocks;
};

// Shared by the enumeration test and the legacy comparison, so a case added here must be small
// enough to enumerate. Only the order within a block counts: in "extremes" the first block,
// -1e300, 1e-300, 0, ranks as 1, 3, 2. In "one block" each rearrangement gives the same rank sums
// in another order, hence the same S and p = 1.
const Case kCases[] = {
    {"two blocks of two", {{1, 2}, {1, 2}}},
    {"three by three", {{1, 2, 3}, {2, 3, 1}, {1, 3, 2}}},
    {"three by three, reals", {{0.5, 9, 2}, {8, 7, 1}, {3, 4, 6}}},
    {"two by four", {{4, 3, 2, 1}, {1, 3, 2, 4}}},
    {"ties in blocks", {{1, 1, 2}, {3, 2, 1}, {5, 6, 7}}},
    {"a wholly tied block", {{2, 2, 2}, {3, 1, 2}, {1, 2, 3}}},
    {"ties, two treatments", {{1, 1}, {1, 2}, {3, 4}, {2, 1}}},
    {"one block", {{3, 1, 2}}},
    {"four by four", {{1, 2, 3, 4}, {4, 1, 3, 2}, {2, 4, 1, 3}, {1, 3, 4, 2}}},
    {"four, tied", {{1, 1, 2, 3}, {2, 2, 2, 1}, {0, 3, 3, 0}}},
    {"five treatments", {{5, 1, 4, 2, 3}, {1, 2, 2, 3, 5}}},
    {"extremes", {{-1e300, 1e-300, 0}, {1e300, -7, -1e-300}, {1, 2, 3}, {3, 2, 1}}},
};

TEST(NativeFriedman, AgreesWithEnumeratingEveryRearrangement) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto e = enumerate(c.blocks);
    const tarvik_result r = exact(c.blocks);
    ASSERT_EQ(r.status, TARVIK_OK) << r.message;
    EXPECT_EQ(r.method, TARVIK_METHOD_EXACT);
    // The tolerance scales with p, so a small p-value is held to the same twelve digits as a large
    // one.
    EXPECT_NEAR(r.pvalue, e.p, 1e-12 * e.p);
    // The added 1 keeps the tolerance from shrinking to nothing when S is close to zero.
    EXPECT_NEAR(r.statistic, e.s, 1e-12 * (1 + e.s));
    // An exact p-value has no sampling error, so both ends of its interval must be the p-value
    // itself.
    EXPECT_EQ(r.pvalue_low, r.pvalue);
    EXPECT_EQ(r.pvalue_high, r.pvalue);
  }
}

// Builds the k! orders of 1..k as consecutive rows of k values, in lexicographic order: for k = 3,
// six rows from 1 2 3 to 3 2 1, 18 values. The row must start sorted, since next_permutation
// returns false after the last order and would never come back to the ones skipped. The do loop
// stores the starting row before advancing.
std::vector<double> permutation_table(std::size_t k) {
  std::vector<double> row(k), table;
  std::iota(row.begin(), row.end(), 1.0);
  do table.insert(table.end(), row.begin(), row.end());
  while (std::next_permutation(row.begin(), row.end()));
  return table;
}

// The same data through friedman_exact and its table: the same answers.
TEST(NativeFriedman, AgreesWithTheLegacyEntry) {
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  // A fixed seed, with plain remainders instead of a standard distribution, gives the same cases
  // on each platform: the output of mt19937 is set by the C++ standard, that of the distributions
  // is not.
  std::mt19937 rng(8);
  for (int c = 0; c < 20; ++c) {
    const std::size_t k = 2 + rng() % 4;
    // One to eight blocks for two to four treatments, but at most five blocks for five treatments,
    // where each block already has 120 arrangements.
    const std::size_t b = 1 + rng() % (k == 5 ? 5 : 8);
    Blocks blocks(b, std::vector<double>(k));
    for (auto& block : blocks) {
      // Odd rounds draw from 0, 1 and 2, so a block of four or five treatments must contain a tie;
      // even rounds draw from 0 to 99, where ties are rare.
      for (double& v : block) v = static_cast<double>(rng() % (c % 2 ? 3 : 100));
    }
    cases.push_back({"random", blocks});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> data = flat(c.blocks);
    const std::vector<double> table = permutation_table(c.blocks[0].size());
    // The legacy entry takes its sizes as pointers to double, so both counts are converted and
    // kept in named variables for the call.
    const double b = static_cast<double>(c.blocks.size());
    const double k = static_cast<double>(c.blocks[0].size());
    std::array<double, 2> results{}, budget{60, 0};
    double status = 0;
    char message[1024] = "";
    friedman_exact(data.data(), table.data(), &b, &k, nullptr, results.data(), budget.data(),
                   &status, message);
    ASSERT_EQ(status, 0) << message;
    const tarvik_result r = exact(c.blocks);
    ASSERT_EQ(r.status, TARVIK_OK) << r.message;
    // Here results[0] is the p-value and results[1] the statistic.
    EXPECT_NEAR(r.pvalue, results[0], 1e-9 * results[0]);
    // A purely relative tolerance: where the legacy statistic is 0, the native one must be exactly
    // 0 too.
    EXPECT_NEAR(r.statistic, results[1], 1e-9 * std::fabs(results[1]));
  }
}

// Two treatments: each untied block adds +1 or -1 to R1 - R2 and S grows
// with |R1 - R2|, so p is a binomial tail; exact from integer counts
// (kw_friedman_references.py). 1500 blocks, 100 of them tied: 2^1500
// combinations.
TEST(NativeFriedman, CountsPastTheRangeOfADouble) {
  // The difference is the number of blocks ordered {1, 2} less the number ordered {2, 1}, which is
  // R2 - R1. It must be even, because 1400 signs of +1 or -1 cannot add up to an odd number.
  const struct {
    int difference;
    double p;
  } cases[] = {{60, 0.11479992990342357}, {0, 1.0}, {400, 6.789454160524368e-27}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.difference);
    Blocks blocks;
    // Swapping the values of a tied block changes nothing, so these blocks leave p as it was but
    // still double the number of combinations each. Even without them 2^1400 is past the largest
    // double, just under 2^1024.
    for (int j = 0; j < 100; ++j) blocks.push_back({2, 2});
    // For a difference of 60 this is 730 blocks one way and 670 the other; for 400, 900 and 500. A
    // difference of 0 gives 700 each way, and p is 1 because any |R1 - R2| is at least 0.
    const int up = (1400 + c.difference) / 2;
    for (int j = 0; j < 1400; ++j) {
      blocks.push_back(j < up ? std::vector<double>{1, 2} : std::vector<double>{2, 1});
    }
    const tarvik_result r = exact(blocks);
    ASSERT_EQ(r.status, TARVIK_OK) << r.message;
    EXPECT_NEAR(r.pvalue, c.p, 1e-10 * c.p);
  }
}

// No rearrangement can change the rank sums here, so each one reaches the observed S and p is 1.
// With all blocks tied the tie-corrected statistic is 0 / 0 as a plain quotient; the call must
// give 0, not NaN.
TEST(NativeFriedman, DataWithoutEvidence) {
  const Case cases[] = {
      {"every block tied", {{1, 1, 1}, {2, 2, 2}}},
      {"one treatment", {{5}, {3}, {4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int method : {TARVIK_METHOD_EXACT, TARVIK_METHOD_MONTE_CARLO}) {
      const tarvik_result r = friedman(c.blocks, options_for(method));
      ASSERT_EQ(r.status, TARVIK_OK) << r.message;
      EXPECT_EQ(r.statistic, 0.0);
      EXPECT_EQ(r.pvalue, 1.0);
    }
  }
}

// --- Input ---------------------------------------------------------------

TEST(NativeFriedman, RefusesWhatItCannotServe) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::size_t wide = 2147483647;
  // Six values, read as two blocks of three: the NaN at index 5 is 1 * 3 + 2, hence data[1][2] in
  // its message.
  const std::vector<double> data = {1, 2, 3, 4, 5, nan};
  // Rows that claim more than six values also require the sizes to be refused before the data are
  // read. In the product row each factor is within the 32-bit limit, but their product times 8
  // bytes exceeds 2^64. In the last row 2^20 x 2^10 values of 8 bytes make 2^33 bytes, the 8192
  // MiB of the message.
  const struct {
    const char* name;
    std::size_t b, k;
    bool null_data;
    int status;
    const char* message;
  } cases[] = {
      {"no blocks", 0, 3, false, TARVIK_INVALID_INPUT,
       "The number of blocks is 0; it must be at least 1."},
      {"no treatments", 2, 0, false, TARVIK_INVALID_INPUT,
       "The number of treatments is 0; it must be at least 1."},
      {"no data", 2, 3, true, TARVIK_INVALID_INPUT, "The array data is NULL."},
      {"NaN", 2, 3, false, TARVIK_INVALID_INPUT,
       "The value data[1][2] - nan - is not a finite number."},
      {"treatments past 32 bits", 1, wide + 1, false, TARVIK_SIZE_LIMIT,
       "The numbers of blocks - 1 - and treatments - 2147483648 - must not exceed 2147483647."},
      {"a product past the memory", wide, wide, false, TARVIK_INVALID_INPUT,
       "The number of values - 2147483647 x 2147483647 - exceeds the addressable memory."},
      {"past the memory limit", 1 << 20, 1 << 10, false, TARVIK_SIZE_LIMIT,
       "The working memory for 1048576 blocks of 1024 treatments - 8192 MiB - exceeds the "
       "memory limit of 1024 MiB."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tarvik_result r;
    tarvik_result_init(&r);
    // The options are NULL, so the 1024 MiB in the last message is the default memory limit.
    EXPECT_EQ(tarvik_friedman(c.null_data ? nullptr : data.data(), c.b, c.k, nullptr, &r),
              c.status);
    EXPECT_EQ(r.status, c.status);
    EXPECT_STREQ(r.message, c.message);
    // A refused call must leave the statistic as NaN, so that it cannot be mistaken for a computed
    // value.
    EXPECT_TRUE(std::isnan(r.statistic));
  }
}

TEST(NativeFriedman, NoLimitOnTreatmentsButTheMemoryCeiling) {
  // 1500 treatments, past friedman_mc's 1000, and no table to pass.
  Blocks blocks(3, std::vector<double>(1500));
  for (std::size_t j = 0; j < blocks.size(); ++j) {
    // The multipliers 2, 3 and 4 share no factor with 97, so each block runs through all 97
    // residues and holds each of them 15 or 16 times: long runs of ties as well as many
    // treatments.
    for (std::size_t i = 0; i < 1500; ++i) blocks[j][i] = static_cast<double>((i * (j + 2)) % 97);
  }
  tarvik_options o = options_for(TARVIK_METHOD_MONTE_CARLO);
  o.draws = 1024;
  const tarvik_result r = friedman(blocks, o);
  ASSERT_EQ(r.status, TARVIK_OK) << r.message;
  EXPECT_EQ(r.draws, 1024u);
  // Only S is compared with the oracle; 1500! arrangements of a block rule out enumerating p.
  EXPECT_NEAR(r.statistic, oracle_s(blocks), 1e-9 * oracle_s(blocks));
}

// --- Methods and controls -------------------------------------------------

// b blocks of k treatments, each a different order of 0..k-1.
Blocks rotated(int k, int b) {
  Blocks blocks;
  for (int j = 0; j < b; ++j) {
    std::vector<double> block;
    // Block j steps through the residues of k by j + 3, so ties appear where j + 3 and k share a
    // factor. For k = 7, j = 4 gives 7i mod 7, a block of zeros, and j = 7 with step 10 repeats
    // the order of j = 0 with step 3.
    for (int i = 0; i < k; ++i) block.push_back(static_cast<double>((i * (j + 3)) % k));
    blocks.push_back(block);
  }
  return blocks;
}

TEST(NativeFriedman, AutoFallsBackPastTheMemoryCeiling) {
  tarvik_options o = options_for(TARVIK_METHOD_AUTO);
  // One MiB, too little for the exact search on these blocks but enough for the draws.
  o.memory_limit = 1 << 20;
  o.draws = 2000;
  const tarvik_result r = friedman(rotated(6, 8), o);
  ASSERT_EQ(r.status, TARVIK_OK) << r.message;
  EXPECT_EQ(r.method, TARVIK_METHOD_MONTE_CARLO);
  // rfind with position 0 can match only at the start, so this is a prefix test; the sizes that
  // follow in the note are left open.
  EXPECT_EQ(std::string(r.note).rfind("the exact search needed ", 0), 0u) << r.note;
  EXPECT_EQ(r.draws, 2000u);
  // The same limit with the exact method requested: there is no fallback, and the shortage becomes
  // the status.
  o.method = TARVIK_METHOD_EXACT;
  EXPECT_EQ(friedman(rotated(6, 8), o).status, TARVIK_SIZE_LIMIT);
}

TEST(NativeFriedman, AutoFallsBackPastItsShareOfTheTime) {
  // Nine treatments: 362880 arrangements of each block for each state.
  Blocks blocks;
  for (int j = 0; j < 6; ++j) {
    std::vector<double> block;
    for (int i = 0; i < 9; ++i) block.push_back(static_cast<double>((i * (j + 2)) % 9));
    blocks.push_back(block);
  }
  tarvik_options o = options_for(TARVIK_METHOD_AUTO);
  // The exact search may use only part of this limit under the auto method, so that time is left
  // for the draws.
  o.time_limit = 0.2;
  o.draws = 1024;
  const tarvik_result r = friedman(blocks, o);
  ASSERT_EQ(r.status, TARVIK_OK) << r.message;
  EXPECT_EQ(r.method, TARVIK_METHOD_MONTE_CARLO);
  EXPECT_EQ(std::string(r.note).rfind("the exact search passed its share of the time limit", 0), 0u)
      << r.note;
}

TEST(NativeFriedman, MonteCarloByTheSeedWithItsInterval) {
  tarvik_options o = options_for(TARVIK_METHOD_MONTE_CARLO);
  o.draws = 20000;
  o.seed = 5;
  // The rank sums are 2 and 4, so S = 12 / (2 * 2 * 3) * (4 + 16) - 3 * 2 * 3 = 2. Two of the four
  // arrangements reach it, so the true p is 0.5, which the interval must enclose.
  const Blocks blocks = {{1, 2}, {1, 2}};
  const tarvik_result first = friedman(blocks, o);
  const tarvik_result again = friedman(blocks, o);
  ASSERT_EQ(first.status, TARVIK_OK) << first.message;
  EXPECT_EQ(first.draws, 20000u);
  EXPECT_EQ(first.exceedances, again.exceedances);
  EXPECT_DOUBLE_EQ(first.statistic, 2.0);
  EXPECT_LT(first.pvalue_low, 0.5);
  EXPECT_GT(first.pvalue_high, 0.5);
  o.seed = 6;
  // Two seeds could give the same count by chance; as both are fixed, the outcome does not vary
  // from run to run.
  EXPECT_NE(friedman(blocks, o).exceedances, first.exceedances);
}

// The draw is the one friedman_mc makes.
TEST(NativeFriedman, TheDrawIsTheLegacyDraw) {
  const std::vector<double> data = flat(rotated(7, 8));
  std::vector<double> ranks(data.size());
  const tarvik::rank_tests::FriedmanTies ties = tarvik::rank_tests::rank_blocks(data, 8, 7, ranks);
  // Near the median of S, so that draws fall on both sides.
  const tarvik::rank_tests::FriedmanProblem problem{ranks, 8, 7, ties, 5.5};
  // Two generator states with the same choice and seed, each advanced by its own draw object, so
  // neither side can disturb the other's sequence.
  tarvik::kernel::Generators legacy, native;
  legacy.choice = native.choice = 2;
  tarvik::kernel::seed_generators(legacy, 9);
  tarvik::kernel::seed_generators(native, 9);
  tarvik::rank_tests::FriedmanDraw legacy_draw(problem), native_draw(problem);
  tarvik::frame::Budget open(INFINITY, 1 << 20);
  int reached = 0;
  for (int d = 0; d < 200; ++d) {
    const bool a = legacy_draw(legacy);
    // Both sides run in step for 200 draws. If one consumed a different amount of randomness, the
    // sequences would part and later draws would disagree, even if the first ones matched.
    EXPECT_EQ(a, native_draw(native, &open));
    reached += a;
  }
  // Agreement would prove little if each draw gave the same answer, so both outcomes must occur.
  EXPECT_GT(reached, 0);
  EXPECT_LT(reached, 200);
}

TEST(NativeFriedman, TheTimeLimitStopsTheDraws) {
  tarvik_options o = options_for(TARVIK_METHOD_MONTE_CARLO);
  // About 10^12 draws, far more than 0.05 seconds allow, so the time limit is what ends the run.
  o.draws = std::uint64_t{1} << 40;
  o.time_limit = 0.05;
  const tarvik_result r = friedman(rotated(7, 8), o);
  // Running out of time during the draws is not an error: the result rests on the draws completed,
  // marked by time_limited, and counts whole blocks of draws only.
  ASSERT_EQ(r.status, TARVIK_OK) << r.message;
  EXPECT_EQ(r.time_limited, 1);
  EXPECT_EQ(r.draws % TARVIK_BLOCK_DRAWS, 0u);
}

// Counts its calls through progress_data, which must point to an int that outlives the call, and
// asks for cancellation by returning nonzero.
int cancel(void* calls, double) {
  ++*static_cast<int*>(calls);
  return 1;
}

TEST(NativeFriedman, TheProgressCallbackCancelsTheSearch) {
  int calls = 0;
  tarvik_options o = options_for(TARVIK_METHOD_EXACT);
  o.progress = cancel;
  o.progress_data = &calls;
  const tarvik_result r = friedman(rotated(7, 8), o);
  EXPECT_EQ(r.status, TARVIK_CANCELLED);
  // One call only: after the callback has asked to stop, it must not be called again.
  EXPECT_EQ(calls, 1);
}

}  // namespace
