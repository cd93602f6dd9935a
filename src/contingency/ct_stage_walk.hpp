// The stage walk of the exact 2 x c test: the forward walk of the pool, one
// stage at a time, with each node's partial paths kept sorted by their past.
// The settling rules are the pool walk's, but a rule that settles every past
// below (or above) a bound settles them at once from a running sum, so the
// work is that of the partial paths that go on, not of all the arcs they
// try. Weights are kept relative to a per-node scale, so C(N, b) past the
// range of a double is an ordinary table: a partial path's weight is its
// share of the weight of its node, and what a settled arc adds is a share of
// all tables.
#pragma once

#include <cstdint>

#include "contingency/ct_enumerate.hpp"
#include "contingency/ct_network.hpp"
#include "frame/budget.hpp"

namespace tarvik::contingency {

// How a node keeps its pasts: a sorted list, or an array indexed by the
// lattice (ct_lattice.hpp) while the pasts are dense enough on it.
enum class CtPasts { automatic, listed };

// Where the weights of tables come from. log_gamma: the entry's arithmetic,
// ln C(c_i, x) from log_gamma and weights relative to rounded node scales,
// whose logarithms near ln C(N, b) leave about 1e-10 relative error at
// N = 2e5 and more beyond. saddle_point: every weight a probability
// (hypergeometric, in Loader's saddle-point form, walked on by ratios of
// neighbouring terms), accurate at any N; the network then needs no log
// weights (ct_build_log_network, ct_log_path_bounds).
enum class CtWeights { log_gamma, saddle_point };

struct CtStageWalkStats {
  std::int64_t states = 0;       // partial paths kept, over all stages
  std::int64_t peak_states = 0;  // most kept at one stage
  std::size_t lattice_stages = 0;
  std::uint64_t peak_bytes = 0;  // the walk's storage at its largest
};

struct CtStageWalkOutcome {
  CtTails shares;  // each a share of all tables
  // Complete, the budget's stop, or the memory ceiling with what the next
  // stage needed.
  frame::Ending ending;
  CtStageWalkStats stats;
};

// Walks a log network whose path bounds are filled (ct_log_path_bounds),
// with at most `memory` bytes of storage of its own: a stage that would need
// more ends the walk at the memory ceiling before it is allocated. The budget
// is checked before any work and then as the walk goes.
CtStageWalkOutcome ct_stage_walk(const CtNetwork& net, const CtWalk& walk,
                                 frame::PacedCheck& budget, std::uint64_t memory,
                                 CtPasts pasts = CtPasts::automatic,
                                 CtWeights weights = CtWeights::log_gamma);

}  // namespace tarvik::contingency
