// What the Monte Carlo draws of the Kruskal-Wallis and Friedman tests share:
// how a draw counts its steps on a budget, within a permutation long enough
// to need clock readings of its own and after a short one (a hook called in
// every pass would cost more than the pass), and the legacy entries' run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/budget.hpp"
#include "kernel/generators.hpp"
#include "kernel/sampling.hpp"
#include "rank_tests/tally.hpp"

namespace tarvik::rank_tests {

// Points the scratch of a permutation of n positions at the budget when the
// permutation is long; true when it did.
inline bool tick_budget(void* budget, std::uint64_t steps) {
  return static_cast<frame::Budget*>(budget)->tick(steps);
}

inline bool watch_permutation(kernel::PermutationScratch& scratch, std::size_t n,
                              frame::Budget* budget) {
  const bool long_one = budget && n > kernel::PermutationScratch::kStepChunk;
  scratch.steps = long_one ? tick_budget : nullptr;
  scratch.steps_data = budget;
  return long_one;
}

// `draws` draws from the generators, as the legacy entries make them: the
// budget is tested before each and the run stops when it has run out.
template <class Draw>
TallyOutcome legacy_draws(Draw& draw, std::int32_t draws, kernel::Generators& generators,
                          frame::Budget& budget) {
  TallyOutcome outcome;
  for (std::int32_t d = 0; d < draws; ++d) {
    if (budget.check()) break;
    const bool reached = draw(generators);
    outcome.tally.total += 1;
    if (reached) outcome.tally.extreme += 1;
  }
  outcome.ending = budget.ending();
  return outcome;
}

}  // namespace tarvik::rank_tests
