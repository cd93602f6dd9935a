// How a Monte Carlo draw of the rank tests counts its steps on a budget:
// within a permutation long enough to need clock readings of its own, after
// it for a short one (a hook called per pass would cost more than the pass).
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/budget.hpp"
#include "kernel/sampling.hpp"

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

}  // namespace tarvik::rank_tests
