#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "frame/counts.hpp"
#include "frame/clock.hpp"
#include "frame/state.hpp"
#include "kernel/generators.hpp"
#include "kernel/sampling.hpp"
#include "rank_tests/friedman.hpp"
#include "rank_tests/kw_friedman_oracles.hpp"
#include "rank_tests/kw_friedman_outcome.hpp"
#include "support/library.hpp"
#include "support/stack.hpp"
#include "tarvik.h"

namespace {

using tarvik::frame::state;
using tarvik::frame::End;
using tarvik::rank_tests::TallyOutcome;
using tarvik::rank_tests::FriedmanProblem;
using tarvik::testing::reset_library;
using tarvik::testing::kTolerance;
using tarvik::testing::Budget;
using tarvik::testing::expect_same_tallies;
using tarvik::testing::Outcome;
using namespace tarvik::testing::friedman_oracle;
using Blocks = std::vector<std::vector<double>>;

// --- Calls ---------------------------------------------------------------

std::vector<double> flat(const Blocks& blocks) {
  std::vector<double> out;
  for (const auto& block : blocks) out.insert(out.end(), block.begin(), block.end());
  return out;
}

// All permutations of 1..k, rows in a shuffled order (any order serves).
std::vector<double> permutation_table(std::size_t k) {
  auto perms = all_permutations(k);
  std::shuffle(perms.begin(), perms.end(), std::mt19937(static_cast<unsigned>(k)));
  std::vector<double> table;
  for (const auto& p : perms) {
    for (int v : p) table.push_back(v + 1);
  }
  return table;
}

Outcome run_exact(const std::vector<double>& data, const std::vector<double>& table, double b,
                  double k, double seconds = 60) {
  Outcome o;
  o.budget[0] = seconds;
  friedman_exact(data.data(), table.data(), &b, &k, nullptr, o.results.data(), o.budget.data(),
                 &o.args.status, o.args.message.data());
  return o;
}

Outcome run_exact(const Blocks& blocks, double seconds = 60) {
  const std::size_t width = blocks.empty() ? 0 : blocks[0].size();
  return run_exact(flat(blocks), permutation_table(width), static_cast<double>(blocks.size()),
                   static_cast<double>(width), seconds);
}

Outcome run_mc(const std::vector<double>& data, double b, double k, double draws, double seed,
               double seconds = 60) {
  Outcome o;
  o.budget[0] = seconds;
  friedman_mc(data.data(), &b, &k, nullptr, o.results.data(), &draws, &seed, o.budget.data(),
              &o.args.status, o.args.message.data());
  return o;
}

Outcome run_mc(const Blocks& blocks, double draws, double seed) {
  return run_mc(flat(blocks), static_cast<double>(blocks.size()),
                static_cast<double>(blocks.empty() ? 0 : blocks[0].size()), draws, seed);
}

struct Case {
  const char* name;
  Blocks blocks;
};

Blocks two_by_sixteen() {
  Blocks b;
  for (int j = 0; j < 16; ++j) b.push_back({static_cast<double>(j % 3), static_cast<double>((j * 5) % 4)});
  return b;
}

const Case kCases[] = {
    {"two blocks of two", {{1, 2}, {1, 2}}},
    {"three by three", {{1, 2, 3}, {2, 3, 1}, {1, 3, 2}}},
    {"three by three, some order", {{0.5, 9, 2}, {8, 7, 1}, {3, 4, 6}}},
    {"two by four", {{4, 3, 2, 1}, {1, 3, 2, 4}}},
    {"ties in blocks", {{1, 1, 2}, {3, 2, 1}, {5, 6, 7}}},
    {"a wholly tied block", {{2, 2, 2}, {3, 1, 2}, {1, 2, 3}}},
    {"ties, two treatments", {{1, 1}, {1, 2}, {3, 4}}},
    {"sixteen blocks", two_by_sixteen()},
    {"every block tied", {{1, 1, 1}, {2, 2, 2}}},
    {"one treatment", {{5}, {3}, {4}}},
    {"one block", {{3, 1, 2}}},
};

TEST(FriedmanExact, AgreesWithEnumeratingEveryRearrangement) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    reset_library();
    const Exact e = enumerate(c.blocks);
    const Outcome o = run_exact(c.blocks);
    EXPECT_EQ(o.args.status, 0) << o.args.text();
    EXPECT_EQ(o.args.text(), "");
    EXPECT_DOUBLE_EQ(o.results[0], e.p);
    EXPECT_NEAR(o.results[1], e.s, 1e-12);
    EXPECT_EQ(state().accum_total, e.combinations);
  }
}

TEST(FriedmanExact, WorkedValues) {
  // b = 2, k = 2, both blocks (1, 2): S = 2, 0, 0, 2 over the four.
  Outcome o = run_exact({1, 2, 1, 2}, {1, 2, 2, 1}, 2, 2);
  EXPECT_DOUBLE_EQ(o.results[0], 0.5);
  EXPECT_DOUBLE_EQ(o.results[1], 2.0);
  // Table entries are truncated like counts.
  o = run_exact({1, 2, 1, 2}, {2.9, 1.2, 1.5, 2.5}, 2, 2);
  EXPECT_DOUBLE_EQ(o.results[0], 0.5);
  // No blocks: no table is read, no evidence.
  o = run_exact({}, {}, 0, 3);
  EXPECT_EQ(o.args.status, 0);
  EXPECT_DOUBLE_EQ(o.results[0], 1.0);
  EXPECT_DOUBLE_EQ(o.results[1], 0.0);
}

TEST(FriedmanEntries, ManyBlocksOfNoTreatmentsAnswerAtOnce) {
  // Found by fuzzing: each block of none was walked, 2^31 of them. Under a
  // budget of seconds a walk would have timed out.
  const double b = 2147483647;
  for (const Outcome& o : {run_exact({}, {}, b, 0, 5), run_mc({}, b, 0, 100, 1, 5)}) {
    EXPECT_EQ(o.args.status, 0) << o.args.text();
    EXPECT_EQ(o.results[0], 1.0);
    EXPECT_EQ(o.results[1], 0.0);
  }
}

TEST(FriedmanExact, ChecksEveryTableRowBeforeUsingIt) {
  const std::vector<double> data = {1, 2, 3, 3, 1, 2};
  const std::vector<double> good = {1, 2, 3, 1, 3, 2, 2, 1, 3, 2, 3, 1, 3, 1, 2, 3, 2, 1};
  struct Bad {
    const char* name;
    std::size_t entry;
    double value;
    std::string message;
  };
  const Bad bads[] = {
      {"above k", 9, 4, "Row 4 of the permutation table is not a permutation of 1 to 3."},
      {"zero", 17, 0, "Row 6 of the permutation table is not a permutation of 1 to 3."},
      {"below one after truncation", 0, 0.99, "Row 1 of the permutation table is not a permutation of 1 to 3."},
      {"negative", 1, -2, "Row 1 of the permutation table is not a permutation of 1 to 3."},
      {"NaN", 4, NAN, "Row 2 of the permutation table is not a permutation of 1 to 3."},
      {"huge", 5, 1e300, "Row 2 of the permutation table is not a permutation of 1 to 3."},
      {"value twice", 7, 2, "Row 3 of the permutation table is not a permutation of 1 to 3."},
  };
  for (const Bad& bad : bads) {
    SCOPED_TRACE(bad.name);
    std::vector<double> table = good;
    table[bad.entry] = bad.value;
    const Outcome o = run_exact(data, table, 2, 3);
    EXPECT_EQ(o.args.status, 1);
    EXPECT_EQ(o.args.text(), bad.message);
    EXPECT_EQ(o.results[0], -1);
    EXPECT_EQ(o.results[1], -1);
    EXPECT_EQ(o.budget[1], -1);
  }
  // Row 5 the same permutation as row 2: the table misses (3, 2, 1).
  std::vector<double> repeated = good;
  std::copy(good.begin() + 3, good.begin() + 6, repeated.begin() + 12);
  const Outcome o = run_exact(data, repeated, 2, 3);
  EXPECT_EQ(o.args.status, 1);
  EXPECT_EQ(o.args.text(), "Row 5 of the permutation table repeats an earlier row.");
  EXPECT_EQ(o.results[0], -1);
}

TEST(FriedmanExact, ManyBlocksOnASmallStack) {
  // 3000 blocks of one treatment: 3000 levels deep, one combination.
  Outcome o;
  tarvik::testing::run_on_stack(tarvik::testing::kHostStack, [&] {
    o = run_exact(std::vector<double>(3000, 1.5), {1}, 3000, 1);
  });
  EXPECT_EQ(o.args.status, 0);
  EXPECT_DOUBLE_EQ(o.results[0], 1.0);
  EXPECT_EQ(state().accum_total, 1);
}

TEST(FriedmanExact, MoreThanAThousandValues) {
  // 400 blocks of three: the observed S stands even when the negative budget
  // stops the search at once.
  Blocks blocks;
  for (int j = 0; j < 400; ++j) {
    blocks.push_back({static_cast<double>(j % 7), static_cast<double>((j * 3) % 5), 2.5});
  }
  const Outcome o = run_exact(blocks, -1);
  EXPECT_EQ(o.args.status, 7);
  EXPECT_EQ(o.args.text().rfind("Maximum time of ", 0), 0u);
  EXPECT_TRUE(std::isnan(o.results[0]));
  EXPECT_NEAR(o.results[1], oracle_s(blocks), 1e-9);
  EXPECT_EQ(state().accum_total, 0);
}

TEST(FriedmanExact, ZeroSecondsStopTheSearchPartWay) {
  // Seven treatments in eight blocks take far longer than a millisecond;
  // with no time allowed the search stops at the first test after a tick.
  Blocks blocks;
  for (int j = 0; j < 8; ++j) {
    std::vector<double> block;
    for (int i = 0; i < 7; ++i) block.push_back(static_cast<double>((i * (j + 3)) % 7));
    blocks.push_back(block);
  }
  const Outcome o = run_exact(blocks, 0);
  EXPECT_EQ(o.args.status, 7);
  EXPECT_EQ(o.args.text().rfind("Maximum time of ", 0), 0u);
}

// --- The two searches ---------------------------------------------------------

// A problem as the entry builds it, owning its storage.
struct Ranked {
  std::vector<double> ranks;
  std::vector<double> table;
  std::int32_t b, k;
  tarvik::rank_tests::FriedmanTies ties;
  double observed;

  explicit Ranked(const Blocks& blocks, unsigned table_order = 0)
      : b(static_cast<std::int32_t>(blocks.size())),
        k(static_cast<std::int32_t>(blocks.empty() ? 0 : blocks[0].size())) {
    const std::vector<double> data = flat(blocks);
    ranks.resize(data.size());
    ties = tarvik::rank_tests::rank_blocks(data, b, k, ranks);
    observed = tarvik::rank_tests::friedman_statistic(ranks, b, k, ties);
    auto perms = all_permutations(static_cast<std::size_t>(k));
    if (table_order != 0) std::shuffle(perms.begin(), perms.end(), std::mt19937(table_order));
    for (const auto& p : perms) {
      for (int v : p) table.push_back(v + 1);
    }
  }
  FriedmanProblem problem(double at) const {
    return {ranks, b, k, ties, at, table.data(), b > 0 ? table.size() / static_cast<std::size_t>(std::max(k, 1)) : 0};
  }
};

TallyOutcome enumerate_all(const FriedmanProblem& p) {
  Budget b;
  return tarvik::rank_tests::friedman_exact_enumerate(p, b.budget);
}
TallyOutcome by_rank_sums(const FriedmanProblem& p,
                          std::uint64_t ceiling = std::uint64_t{1} << 30) {
  Budget b(60, 0, ceiling);
  return tarvik::rank_tests::friedman_exact_by_rank_sums(p, b.budget);
}

// Random designs: up to four treatments in up to four blocks, values from a
// few levels so that many blocks hold ties.
std::vector<Case> random_cases() {
  std::vector<Case> cases;
  std::mt19937 rng(77);
  for (int c = 0; c < 30; ++c) {
    const std::size_t k = 1 + rng() % 4;
    const std::size_t b = rng() % (k == 4 ? 4 : 5);
    const unsigned levels = c % 3 == 0 ? 1000 : 2 + rng() % 3;
    Blocks blocks(b, std::vector<double>(k));
    for (auto& block : blocks) {
      for (double& v : block) v = static_cast<double>(rng() % levels);
    }
    cases.push_back({"random", blocks});
  }
  return cases;
}

const Case kWiderCases[] = {
    {"four by four", {{1, 2, 3, 4}, {4, 1, 3, 2}, {2, 4, 1, 3}, {1, 3, 4, 2}}},
    {"four treatments, tied blocks", {{1, 1, 2, 3}, {2, 2, 2, 1}, {0, 3, 3, 0}, {5, 4, 6, 7}}},
    {"five treatments, two blocks", {{5, 1, 4, 2, 3}, {1, 2, 2, 3, 5}}},
    {"three treatments, seven blocks", {{1, 2, 3}, {1, 3, 2}, {2, 2, 1}, {3, 1, 2}, {1, 2, 3}, {0, 0, 1}, {2, 3, 1}}},
    {"wholly tied blocks among others", {{4, 4, 4}, {1, 2, 3}, {7, 7, 7}, {3, 2, 1}, {1, 3, 2}}},
};

// Both searches, at the observed S and at S values other arrangements take
// (the tallies of the whole distribution), nudged by the tolerance onto and
// off the threshold.
TEST(FriedmanSearches, RankSumsGiveTheEnumerationsTallies) {
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  cases.insert(cases.end(), std::begin(kWiderCases), std::end(kWiderCases));
  const std::vector<Case> randoms = random_cases();
  cases.insert(cases.end(), randoms.begin(), randoms.end());
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(index++));
    const Ranked ranked(c.blocks, 5);
    std::vector<double> at = {ranked.observed};
    Blocks shifted = c.blocks;
    for (int shift = 1; shift < 3 && !shifted.empty(); ++shift) {
      std::rotate(shifted[0].begin(), shifted[0].begin() + 1, shifted[0].end());
      const double s = Ranked(shifted).observed;
      at.insert(at.end(), {s, s + kTolerance, s - kTolerance});
    }
    expect_same_tallies(
        at, [&](double t) { return ranked.problem(t); },
        [](const auto& p) { return enumerate_all(p); }, [](const auto& p) { return by_rank_sums(p); });
  }
}

TEST(FriedmanSearches, NoTableOrderMatters) {
  // The enumeration with the table in three orders, and the rank sums with
  // no table at all.
  const Ranked ranked(kWiderCases[1].blocks);
  FriedmanProblem untabled = ranked.problem(ranked.observed);
  untabled.table = nullptr;
  untabled.rows = 0;
  const TallyOutcome fast = by_rank_sums(untabled);
  for (unsigned order : {0u, 1u, 9u}) {
    const Ranked shuffled(kWiderCases[1].blocks, order);
    const TallyOutcome ref = enumerate_all(shuffled.problem(shuffled.observed));
    EXPECT_EQ(ref.tally.total, fast.tally.total);
    EXPECT_EQ(ref.tally.extreme, fast.tally.extreme);
  }
}

TEST(FriedmanSearches, CountsPastTheRangeOfADouble) {
  // Two treatments in 1100 blocks, 2^1100 combinations (a wholly tied block
  // counts both of its orders). Each untied block adds +1 or -1 to R1 - R2
  // with equal chance and S grows with |R1 - R2|: the p-value is a tail of
  // that walk, here built from probabilities rather than counts.
  Blocks blocks;
  for (int j = 0; j < 1100; ++j) {
    if (j % 10 == 3) blocks.push_back({2, 2});
    else blocks.push_back(j % 3 == 0 ? std::vector<double>{2, 1} : std::vector<double>{1, 2});
  }
  const Ranked ranked(blocks);
  const TallyOutcome fast = by_rank_sums(ranked.problem(ranked.observed));
  ASSERT_EQ(fast.ending.end, End::complete);
  int untied = 0, difference = 0;
  for (const auto& block : blocks) {
    if (block[0] != block[1]) {
      ++untied;
      difference += block[0] < block[1] ? 1 : -1;
    }
  }
  std::vector<double> walk = {1.0};  // walk[x] = P(x steps up)
  for (int step = 0; step < untied; ++step) {
    std::vector<double> after(walk.size() + 1, 0.0);
    for (std::size_t x = 0; x < walk.size(); ++x) {
      after[x] += walk[x] / 2;
      after[x + 1] += walk[x] / 2;
    }
    walk = after;
  }
  double tail = 0;
  for (int x = 0; x <= untied; ++x) {
    if (std::abs(2 * x - untied) >= std::abs(difference)) tail += walk[static_cast<std::size_t>(x)];
  }
  EXPECT_TRUE(std::isfinite(fast.tally.total));
  EXPECT_NEAR(fast.tally.extreme / fast.tally.total, tail, 1e-12 * tail);
}

TEST(FriedmanSearches, PastTheMemoryCeilingTheEnumerationAnswers) {
  const Ranked ranked(kWiderCases[0].blocks);
  const FriedmanProblem p = ranked.problem(ranked.observed);
  EXPECT_EQ(by_rank_sums(p, 4096).ending.end, End::memory_ceiling);
  Budget small(60, 0, 4096);
  const TallyOutcome fell_back = tarvik::rank_tests::friedman_exact_search(p, small.budget);
  const TallyOutcome ref = enumerate_all(p);
  EXPECT_EQ(fell_back.ending.end, End::complete);
  EXPECT_EQ(fell_back.tally.total, ref.tally.total);
  EXPECT_EQ(fell_back.tally.extreme, ref.tally.extreme);
  EXPECT_EQ(by_rank_sums(p, std::uint64_t{1} << 20).ending.end, End::complete);
}

TEST(FriedmanSearches, BothStopWhenTheBudgetIsSpent) {
  const Ranked ranked({{1, 2}, {2, 1}});
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "rank sums" : "enumeration");
    tarvik::frame::clear_status();
    Budget spent(5, 8000);  // started 8 s ago, 5 s allowed
    const TallyOutcome o =
        fast ? tarvik::rank_tests::friedman_exact_by_rank_sums(ranked.problem(0), spent.budget)
             : tarvik::rank_tests::friedman_exact_enumerate(ranked.problem(0), spent.budget);
    EXPECT_EQ(o.ending.end, End::time_limit);
    EXPECT_GE(o.ending.elapsed, 8);
    EXPECT_EQ(o.tally.total, 0);
    EXPECT_EQ(tarvik::frame::status_code(), 0) << "an engine sets no status";
  }
}

// --- Refusals, shared by both entries ----------------------------------------
struct Refusal {
  const char* name;
  double b, k;
  double status;
  std::string message;
};

const Refusal kRefusals[] = {
    {"too many treatments", 1, 1001, 8, "The number of elements - 1001.000000 - exceeds 1000."},
    {"negative treatments", 1, -4, 1, "The number of treatments - -4 - is negative."},
    {"negative blocks", -1, 3, 1, "The number of blocks - -1 - is negative."},
};

TEST(FriedmanEntries, RefuseBadCountsWritingOnlyStatusAndMessage) {
  const std::vector<double> data(2000, 1.0), table(2000, 1.0);
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.name);
    for (bool exact : {true, false}) {
      const Outcome o = exact ? run_exact(data, table, r.b, r.k) : run_mc(data, r.b, r.k, 10, 1);
      EXPECT_EQ(o.args.status, r.status);
      EXPECT_EQ(o.args.text(), r.message);
      EXPECT_EQ(o.results[0], -1);
      EXPECT_EQ(o.results[1], -1);
      EXPECT_EQ(o.budget[1], -1);
    }
  }
  // A negative number of draws makes no draw, as 0 does.
  Outcome o = run_mc(data, 1, 2, -3, 1);
  EXPECT_EQ(o.args.status, 0);
  EXPECT_TRUE(std::isnan(o.results[0]));
  // No table of 19! rows can exist; refused before the table is read.
  o = run_exact(data, {}, 1, 19);
  EXPECT_EQ(o.args.status, 8);
  EXPECT_EQ(o.args.text(),
            "The permutation table for 19 treatments - 19! rows - exceeds the addressable memory.");
  EXPECT_EQ(o.results[0], -1);
  // 1000 treatments run in the Monte Carlo test; with no blocks in the exact
  // one too.
  o = run_mc(data, 2, 1000, 3, 1);
  EXPECT_EQ(o.args.status, 0);
  EXPECT_EQ(state().accum_total, 3);
  o = run_exact({}, {}, 0, 1000);
  EXPECT_EQ(o.args.status, 0);
  EXPECT_DOUBLE_EQ(o.results[0], 1);
}

TEST(FriedmanEntries, NegativeBudgetStopsAtTheFirstTest) {
  const Blocks blocks = {{1, 2, 3}, {3, 1, 2}};
  for (bool exact : {true, false}) {
    SCOPED_TRACE(exact ? "exact" : "mc");
    const Outcome o = exact ? run_exact(blocks, -1)
                            : run_mc(flat(blocks), 2, 3, 10, 1, -1);
    EXPECT_EQ(o.args.status, 7);
    EXPECT_NE(o.args.text().find(" seconds exceeded.  Job aborted\n"), std::string::npos);
    EXPECT_TRUE(std::isnan(o.results[0]));
    EXPECT_NEAR(o.results[1], oracle_s(blocks), 1e-12);
    EXPECT_EQ(state().accum_total, 0);
  }
}

// --- Monte Carlo -------------------------------------------------------------

// The draws replayed from the same generator: block after block, entry i of
// a shuffled block is the value at position permutation[i].
double replay_extreme(const Blocks& blocks, int draws, double seed, std::int32_t choice) {
  const double observed = oracle_s(blocks);
  tarvik::kernel::Generators g;
  g.choice = choice;
  tarvik::kernel::seed_generators(g, tarvik::frame::to_count(seed));
  const std::size_t width = blocks.empty() ? 0 : blocks[0].size();
  std::vector<std::int32_t> permutation(width);
  Blocks shuffled = blocks;
  double extreme = 0;
  for (int d = 0; d < draws; ++d) {
    for (std::size_t j = 0; j < blocks.size(); ++j) {
      tarvik::kernel::random_permutation(g, static_cast<std::int32_t>(width), permutation);
      for (std::size_t i = 0; i < width; ++i) {
        shuffled[j][i] = blocks[j][static_cast<std::size_t>(permutation[i])];
      }
    }
    if (oracle_s(shuffled) >= observed - kTolerance) extreme += 1;
  }
  return extreme;
}

TEST(FriedmanMc, ReplaysTheDrawsOfTheSeed) {
  Blocks wide;  // more than a hundred treatments per block
  for (int j = 0; j < 3; ++j) {
    std::vector<double> block;
    for (int i = 0; i < 150; ++i) block.push_back(static_cast<double>((i * (j + 2)) % 97));
    wide.push_back(block);
  }
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  cases.push_back({"150 treatments", wide});
  for (const Case& c : cases) {
    for (std::int32_t choice : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + (choice == 1 ? " WELL1024a" : " MT19937-64"));
      reset_library();
      state().generators.choice = choice;
      const int draws = 200;
      const Outcome o = run_mc(c.blocks, draws, 99);
      EXPECT_EQ(o.args.status, 0);
      EXPECT_EQ(o.args.text(), "");
      EXPECT_EQ(state().accum_total, draws);
      EXPECT_EQ(state().accum_extreme, replay_extreme(c.blocks, draws, 99, choice));
      EXPECT_DOUBLE_EQ(o.results[0], state().accum_extreme / draws);
      EXPECT_NEAR(o.results[1], oracle_s(c.blocks), 1e-9);
    }
  }
}

TEST(FriedmanMc, ReproducesAndApproachesTheExactValue) {
  reset_library();
  state().generators.choice = 2;
  const Blocks blocks = {{1, 2}, {1, 2}};
  const Outcome first = run_mc(blocks, 20000, 5);
  const Outcome again = run_mc(blocks, 20000, 5);
  EXPECT_EQ(first.results[0], again.results[0]);
  EXPECT_NEAR(first.results[0], 0.5, 0.02);
  EXPECT_DOUBLE_EQ(first.results[1], 2.0);
}

TEST(FriedmanMc, ZeroDrawsGiveNaN) {
  const Outcome o = run_mc({{1, 2}, {1, 2}}, 0, 1);
  EXPECT_EQ(o.args.status, 0);
  EXPECT_TRUE(std::isnan(o.results[0]));
  EXPECT_DOUBLE_EQ(o.results[1], 2.0);
}

}  // namespace
