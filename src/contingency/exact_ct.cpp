#include "contingency/exact_ct.hpp"

#include <cmath>

#include "frame/messages.hpp"

namespace tarvik::contingency {

Check check_ct_margins(std::int32_t b, std::span<const std::int32_t> column_totals) {
  if (auto r = negative_total(column_totals, frame::msg::kNegativeColumnTotal)) return r;
  if (b < 0) return refusal(frame::kStatusInvalid, frame::msg::kNegativeRowTotal, 1, b);
  const std::int64_t n = sum_of(column_totals);
  if (b > n) {
    return refusal(frame::kStatusInvalid, frame::msg::kRowTotalExceedsColumns, b,
                   static_cast<long long>(n));
  }
  return std::nullopt;
}

Check check_ct_statistic(std::int32_t statistic) {
  if (statistic == kCtChiSquare || statistic == kCtLinear) return std::nullopt;
  return refusal(frame::kStatusInvalid, frame::msg::kStatisticOption, statistic);
}

bool exact_ct_compute(const CtProblem& problem, const frame::TimeBudget& budget,
                      std::span<double> results) {
  CtNetwork net;
  if (!ct_build_network(problem.coefficients, problem.b, problem.column_totals, problem.statistic,
                        net)) {
    return false;
  }
  ct_path_bounds(net);
  const double g = net.stages.front().weight.front();
  // Past the range the weights are infinite and every share would be NaN.
  if (!std::isfinite(g)) {
    frame::set_status(frame::kStatusLimit, frame::msg::kTableWeightOverflow,
                      static_cast<long long>(sum_of(problem.column_totals)), problem.b);
    return false;
  }
  CtTails tails;
  if (!ct_enumerate(net, problem.walk, budget, tails)) return false;
  results[0] = tails.left / g;
  results[1] = tails.point / g;
  results[2] = tails.right / g;
  results[3] = tails.two_sided / g;
  if (problem.statistic == kCtChiSquare) {
    results[3] = results[2] + results[1];
  } else {
    results[4] = tails.two_sided / g;
    results[3] = results[2] > results[0] ? results[0] + results[1] : results[2] + results[1];
  }
  return true;
}

}  // namespace tarvik::contingency
