// The exact 2 x c test: the conditional distribution, given both margins, of
// Pearson's chi-square or a linear score statistic, split into the weight
// below, at and above the observed value and the weight at least as far from
// a centre.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "contingency/ct_enumerate.hpp"
#include "contingency/ct_stage_walk.hpp"
#include "contingency/refusal.hpp"
#include "frame/call.hpp"
#include "frame/memory.hpp"

namespace tarvik::contingency {

struct CtProblem {
  // kCtChiSquare: the c expected counts of row 1, then the c of row 2;
  // kCtLinear: the c column scores.
  std::span<const double> coefficients;
  std::int32_t b = 0;  // total of row 1
  std::vector<std::int32_t> column_totals;
  std::int32_t statistic = kCtChiSquare;
  CtWalk walk;
};

// Margins that admit no table: a negative column total, b < 0, b above the
// sum of the column totals (status 1).
Check check_ct_margins(std::int32_t b, std::span<const std::int32_t> column_totals);

// A statistic option other than kCtChiSquare or kCtLinear (status 1).
Check check_ct_statistic(std::int32_t statistic);

// Both methods write results[0..3] and, for the linear statistic, results[4]
// on success: left, point, right as shares of all tables; the p-value
// (chi-square: right + point; linear: the smaller of left and right, plus
// point); the two-sided share. On failure they return false with the error in
// the library status and the results untouched.

// The stage walk over the log network (ct_stage_walk.hpp), within `memory`
// bytes in all. Fails on a statistic term that is not finite (status 1), the
// time budget (status 7), a network or a stage past the memory (status 8).
bool exact_ct_compute(const CtProblem& problem, const frame::TimeBudget& budget,
                      std::span<double> results,
                      std::uint64_t memory = frame::kWorkingMemoryCeiling,
                      CtPasts pasts = CtPasts::automatic, CtStageWalkStats* stats = nullptr);

// The pool walk over the reference network (ct_enumerate.hpp), the method
// the stage walk is checked against. Fails also on the node, arc and pool
// limits and on a total weight past the range of a double (status 8).
bool exact_ct_reference(const CtProblem& problem, const frame::TimeBudget& budget,
                        std::span<double> results);

}  // namespace tarvik::contingency
