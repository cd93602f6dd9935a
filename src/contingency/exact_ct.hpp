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
#include "frame/budget.hpp"

namespace tarvik::contingency {

struct CtProblem {
  // kCtChiSquare: the c expected counts of row 1, then the c of row 2;
  // kCtLinear: the c column scores.
  std::span<const double> coefficients;
  std::int32_t b = 0;  // total of row 1
  std::vector<std::int32_t> column_totals;
  std::int32_t statistic = kCtChiSquare;
  CtWalk walk;
  CtWeights weights = CtWeights::log_gamma;
};

// Margins that admit no table: a negative column total, b < 0, b above the
// sum of the column totals (status 1).
Check check_ct_margins(std::int32_t b, std::span<const std::int32_t> column_totals);

// A statistic option other than kCtChiSquare or kCtLinear (status 1).
Check check_ct_statistic(std::int32_t statistic);

// What both methods end with: how, and when complete the left, point, right
// and two-sided weights as shares of all tables.
struct CtOutcome {
  frame::Ending ending;
  CtTails shares;
  CtStageWalkStats stats;  // the stage walk's work
};

// The entry's results record from the shares: results[0..3] and, for the
// linear statistic, results[4]: left, point, right; the p-value (chi-square:
// right + point; linear: the smaller of left and right, plus point); the
// two-sided share.
void write_ct_results(std::int32_t statistic, const CtTails& shares, std::span<double> results);

// The stage walk over the log network (ct_stage_walk.hpp), within the
// budget's memory ceiling in all. Ends refused on a statistic term that is
// not finite (status 1), at the budget, or at the ceiling (a network or a
// stage past it).
CtOutcome exact_ct_compute(const CtProblem& problem, frame::Budget& budget,
                           CtPasts pasts = CtPasts::automatic);

// The pool walk over the reference network (ct_enumerate.hpp), the method
// the stage walk is checked against. Refuses also the node, arc and pool
// limits and a total weight past the range of a double (status 8).
CtOutcome exact_ct_reference(const CtProblem& problem, frame::Budget& budget);

}  // namespace tarvik::contingency
