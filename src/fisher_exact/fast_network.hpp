// The network algorithm with exact remaining-path bounds and past paths kept
// sorted: the p-value of Fisher's exact test, stage by stage over the columns.
#pragma once

#include <cstddef>

#include "fisher_exact/problem.hpp"

namespace tarvik::fexact {

// The same sum as fexact_network (every table whose path length is at most
// the observed one), in stores sized by need. It stops at the caller's time
// limit or cancellation, at the fixed 7 s where the problem keeps them
// (refused, status 7), and before its stores pass the budget's memory
// ceiling, with the sum reached.
Outcome fast_network(const Problem& problem, frame::Budget& budget);

// The same with the undecided paths of the last stage settled every
// run_batch arcs (0: the default, which bounds their store), and a daughter
// merged over windows of length cells once its entries pass window_entries
// (0: the default, which keeps a window's table in cache). Only the order of
// summation depends on them.
Outcome fast_network(const Problem& problem, frame::Budget& budget, std::size_t run_batch,
                     std::size_t window_entries = 0);

}  // namespace tarvik::fexact
