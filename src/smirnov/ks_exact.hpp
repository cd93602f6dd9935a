// The exact two-sample Kolmogorov-Smirnov test, two-sided or one-sided, on
// data with or without ties: the probability that a random split of the
// pooled values reaches the observed statistic.
#pragma once

#include <cstdint>
#include <span>

#include "frame/budget.hpp"
#include "smirnov/ks_outcome.hpp"
#include "smirnov/pooled_runs.hpp"

namespace tarvik::smirnov {

// A split is a monotone lattice path from (0, 0) to (nx, ny), one step per
// pooled value in ascending order (a step in i for a value of x, in j for
// one of y); all C(nx + ny, nx) are equally likely. It reaches the observed
// statistic when at the end of some run g = i ny - j nx >= reach.above or
// -g >= reach.below.
struct KsExactProblem {
  std::int64_t nx = 0, ny = 0;
  std::span<const std::int32_t> runs;  // run sizes in ascending order, adding up to nx + ny
  std::int32_t longest = 0;            // the largest run
  Reach reach;
};

KsExactProblem exact_problem(const PooledRuns& runs, const Reach& reach);

// Bytes of the walk's rows.
std::uint64_t ks_exact_bytes(const KsExactProblem& problem);

// The probability of reaching (pvalue): the mass that leaves the band of
// points inside both reaches, summed as it leaves, never 1 minus the mass
// that stays. Counts its points on the budget every 16 to 1024 diagonals,
// once they come to a reading of the clock's worth; past its memory
// ceiling, ends at once.
KsOutcome ks_exact(const KsExactProblem& problem, frame::Budget& budget);

}  // namespace tarvik::smirnov
