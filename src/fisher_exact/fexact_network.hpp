// The network algorithm as specified: the p-value of Fisher's exact test,
// stage by stage over the columns, in the fixed stores of a work block.
#pragma once

#include "fisher_exact/problem.hpp"

namespace tarvik::fexact {

// Adds the probability of every table with the problem's margins whose path
// length is at most the observed one, through problem.stores. Every ending
// but completion leaves the sum reached: the caller's time limit or
// cancellation, the fixed 7 s (refused, status 7), full stores or a failed
// path search (refused, status 9).
Outcome fexact_network(const Problem& problem, frame::Budget& budget);

}  // namespace tarvik::fexact
