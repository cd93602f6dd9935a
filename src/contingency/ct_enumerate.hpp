// The forward walk over the network of the exact 2 x c test. A partial path
// is a node with the statistic gathered so far (its past) and the summed
// weight of the ways of reaching the node with that past; partial paths of a
// node whose pasts differ by less than the tolerance are merged. A partial
// path whose every completion falls into one class is settled at once with
// the node's total remaining weight; the others go on to the next stage.
#pragma once

#include <cstdint>

#include "contingency/ct_network.hpp"
#include "frame/budget.hpp"

namespace tarvik::contingency {

struct CtTails {
  double left = 0;       // statistic below the observed value
  double point = 0;      // equal to it (with the two-sided flag: see exact_ct)
  double right = 0;      // above it
  double two_sided = 0;  // at least as far from the centre as the observed value
};

// Which tails a walk gathers. flag: the entry's rules, chosen by H. The
// native tails split the line into cells: below x - F, within F of x, above
// x + F, and with every_tail also at least |x - d| - F from d or not; a
// partial table settles once all its completions lie in one cell, so each
// table lands where its own statistic puts it. Only the stage walk has them.
enum class CtTailRule : std::int32_t { flag, one_sided, every_tail };

struct CtWalk {
  double observed = 0;         // x
  double centre = 0;           // d
  std::int32_t two_sided = 0;  // H: 0 tails from x, 1 distance from d, else neither
  CtTailRule rule = CtTailRule::flag;
};

// What the walk did, for tests and benchmarks.
struct CtWalkStats {
  std::int64_t expansions = 0;  // partial paths taken from the pool
  std::int64_t kept = 0;        // partial paths given an entry of their own
  std::int64_t merged = 0;      // partial paths added to an entry
  std::int32_t scan_range = 0;  // the pool's search range at the end
};

// Adds the weight of every table to the tails. The pool of partial paths
// behaves as a pool of kCtPoolLimit - 1 numbered entries searched in number
// order over a range that grows by kCtPoolStep when no entry is free: which
// entry a partial path takes, and so the order in which the walk expands and
// adds, is that pool's. Ends complete, at the budget (read before the first
// expansion and after each), or refused when no entry is left (status 8);
// the tails then hold partial sums.
frame::Ending ct_enumerate(const CtNetwork& net, const CtWalk& walk, frame::Budget& budget,
                           CtTails& tails, CtWalkStats* stats = nullptr);

}  // namespace tarvik::contingency
