// The network algorithm with exact remaining-path bounds and past paths kept
// sorted: the p-value of Fisher's exact test, stage by stage over the columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "fisher_exact/network_clock.hpp"

namespace tarvik::fexact {

// A checked table in the network's orientation.
struct NetworkProblem {
  std::span<const std::int32_t> rows;  // the r row totals, ascending
  std::span<const std::int32_t> cols;  // the c >= 2 column totals, ascending
  std::span<const double> log_fact;    // ln k!, k = 0..N
  double observed = 0;                 // the observed path length, tolerance included
  double constant = 0;                 // a table of path length P has probability exp(P - D)
};

enum class NetworkEnd { complete, time_limit, memory_limit };

struct NetworkOutcome {
  NetworkEnd end = NetworkEnd::complete;
  std::uint64_t needed_bytes = 0;  // at the memory limit: what the call was about to hold
};

// Adds to p_value the probability of every table with the problem's margins
// whose path length is at most the observed one (within the tolerance). At a
// time limit (see clock.reason()) or the working-memory ceiling it stops, with
// p_value holding what it had reached.
NetworkOutcome fast_network(const NetworkProblem& problem, NetworkClock& clock, double& p_value);

// The same with the undecided paths of the last stage settled every
// run_batch arcs (0: the default, which bounds their store), and a daughter
// merged over windows of length cells once its entries pass window_entries
// (0: the default, which keeps a window's table in cache). Only the order of
// summation depends on them.
NetworkOutcome fast_network(const NetworkProblem& problem, NetworkClock& clock, double& p_value,
                            std::size_t run_batch, std::size_t window_entries = 0);

}  // namespace tarvik::fexact
