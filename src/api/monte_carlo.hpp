// Monte Carlo draws in fixed blocks, each from its own MT19937-64 stream
// seeded from (seed, block), so that a result depends only on the seed and
// the number of draws, however the blocks are scheduled.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "api/native_call.hpp"
#include "frame/budget.hpp"
#include "kernel/generators.hpp"
#include "tarvik/api.h"

namespace tarvik::api {

inline constexpr std::uint64_t kBlockDraws = TARVIK_BLOCK_DRAWS;

// The tails a draw reaches, one bit per tarvik_alternative. A test with a
// single tail returns kEveryTail or 0.
inline constexpr unsigned kTwoSidedTail = 1u << TARVIK_TWO_SIDED;
inline constexpr unsigned kLessTail = 1u << TARVIK_LESS;
inline constexpr unsigned kGreaterTail = 1u << TARVIK_GREATER;
inline constexpr unsigned kEveryTail = kTwoSidedTail | kLessTail | kGreaterTail;

// The seed of block `block`'s stream: output block + 1 of SplitMix64
// started at `seed`.
std::uint64_t block_seed(std::uint64_t seed, std::uint64_t block);

// g drawing from MT19937-64 at the start of block `block`'s stream.
void seed_block(kernel::Generators& g, std::uint64_t seed, std::uint64_t block);

struct DrawCount {
  std::uint64_t asked = 0;
  std::uint64_t draws = 0;                 // in the blocks completed
  std::array<std::uint64_t, 3> reached{};  // of them, by tarvik_alternative
  frame::End end = frame::End::complete;   // or time_limit, cancelled
};

// Draws `draws` times in blocks; draw(g, budget) makes one draw from g and
// returns the tails it reaches. A draw may count its steps on the budget
// (budget.tick) so that a long one still reads the clock; once the budget
// has stopped, the block under way is dropped.
template <class Draw>
DrawCount draw_blocks(std::uint64_t draws, std::uint64_t seed, frame::Budget& budget,
                      Draw&& draw) {
  DrawCount count;
  count.asked = draws;
  const std::uint64_t blocks = draws / kBlockDraws + (draws % kBlockDraws != 0);
  kernel::Generators g;
  for (std::uint64_t block = 0; block < blocks; ++block) {
    budget.set_fraction(static_cast<double>(block) / static_cast<double>(blocks));
    if (budget.check()) break;
    seed_block(g, seed, block);
    const std::uint64_t n = std::min(kBlockDraws, draws - block * kBlockDraws);
    std::array<std::uint64_t, 3> reached{};
    for (std::uint64_t i = 0; i < n; ++i) {
      const unsigned tails = draw(g, budget);
      if (budget.tick()) break;
      for (int t = 0; t < 3; ++t) reached[t] += (tails >> t) & 1u;
    }
    if (budget.stopped()) break;
    count.draws += n;
    for (int t = 0; t < 3; ++t) count.reached[t] += reached[t];
  }
  count.end = budget.end();
  return count;
}

// The Clopper-Pearson interval for a proportion from b successes in m
// trials, at the confidence level given.
std::pair<double, double> clopper_pearson(std::uint64_t b, std::uint64_t m, double level);

// Writes the estimates, the interval and the counts of a run into the
// call's result (pvalue_less, _greater, _two_sided too when the test has
// those tails) and ends the call: TARVIK_OK when a block completed (with
// time_limited set if the limit cut the run short), else the time limit or
// the cancellation.
int finish_monte_carlo(NativeCall& call, const DrawCount& count, bool tails);

}  // namespace tarvik::api
