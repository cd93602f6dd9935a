// The exact goodness-of-fit test by a search over merged states: the same
// vectors, decisions and probabilities as the depth-first search, at a cost
// set by how many distinct partial statistics the categories produce rather
// than by how many partial vectors there are.
#pragma once

#include <cstdint>
#include <limits>

#include "frame/budget.hpp"
#include "goodness_of_fit/fit_problem.hpp"

namespace tarvik::gof {

struct MergeOptions {
  // Partial statistics within this of the least of a run (relative to the
  // observed statistic, and never more than the cap) merge into one state;
  // 0 merges equal statistics only. Far below the 1.4933e-8 of the tests,
  // and far above the few ulps by which one statistic folded in different
  // orders can differ.
  double tolerance = 0x1p-40;
  double tolerance_cap = 1e-10;
  // Scales the error bound that settles a state whose spread completion does
  // not sum back to n; tests widen it to reach the fallback.
  double respread_margin = 1;
  // The last categories are settled from a walk over their own vectors, once
  // those number at most this many times the states of the depth above them
  // (0: never; infinity: as early as can be).
  double tail_share = 16;
  // A ceiling of its own below the budget's (tests lower it to reach the
  // walks and the decline).
  std::uint64_t memory_ceiling = std::numeric_limits<std::uint64_t>::max();
};

// What the search did, for its own tests.
struct MergeWork {
  std::uint64_t states = 0;  // merged states kept, over every level and run
  bool exact_rerun = false;  // a merged state straddled a decision: rerun merging
                             // equal statistics only
  bool tails = false;         // the last categories were settled by walking them
  std::size_t tail_depth = 0;  // the depth whose states met those walks
};

// Declines (Declined::unsupported) a zero, negative or non-finite
// proportion, no trials, or proportions whose powers could overflow: the
// depth-first search serves those as it always has. Declines too when its
// states would pass the memory ceiling (the budget's, or the options' where
// lower), or when a state cannot be settled as a whole. The budget is read as
// the depth-first search reads it, paced.
FitOutcome merged_state_search(const FitProblem& problem, frame::Budget& budget,
                               const MergeOptions& options = {}, MergeWork* work = nullptr);

}  // namespace tarvik::gof
