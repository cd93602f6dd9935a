#include "contingency/exact_ct.hpp"

#include <cmath>

#include "frame/messages.hpp"

namespace tarvik::contingency {
namespace {

// Steps of the stage walk between clock readings: a step is one partial path
// or one arc touched, a few nanoseconds each.
constexpr std::uint64_t kClockEvery = std::uint64_t{1} << 16;

void write_results(std::int32_t statistic, const CtTails& shares, std::span<double> results) {
  results[0] = shares.left;
  results[1] = shares.point;
  results[2] = shares.right;
  results[3] = shares.two_sided;
  if (statistic == kCtChiSquare) {
    results[3] = results[2] + results[1];
  } else {
    results[4] = shares.two_sided;
    results[3] = results[2] > results[0] ? results[0] + results[1] : results[2] + results[1];
  }
}

unsigned long long mebibytes(std::uint64_t bytes) {
  return static_cast<unsigned long long>((bytes + (std::uint64_t{1} << 20) - 1) >> 20);
}

void refuse_memory(std::uint64_t need, std::uint64_t memory) {
  frame::set_status(frame::kStatusLimit, frame::msg::kMemoryCeilingExceeded, mebibytes(need),
                    mebibytes(memory));
}

}  // namespace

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
                      std::span<double> results, std::uint64_t memory, CtPasts pasts,
                      CtStageWalkStats* stats) {
  const std::uint64_t network_bytes = ct_log_network_bytes(problem.b, problem.column_totals);
  if (network_bytes > memory) {
    refuse_memory(network_bytes, memory);
    return false;
  }
  CtNetwork net;
  std::int32_t bad_x = 0;
  if (const std::int32_t bad = ct_build_log_network(problem.coefficients, problem.b,
                                                    problem.column_totals, problem.statistic,
                                                    net, &bad_x)) {
    frame::set_status(frame::kStatusInvalid, frame::msg::kTermNotFinite, bad, bad_x);
    return false;
  }
  frame::PacedBudget paced(budget, kClockEvery);
  if (!ct_log_path_bounds(net, paced)) return false;
  const CtStageWalkOutcome outcome =
      ct_stage_walk(net, problem.walk, paced, memory - network_bytes, pasts);
  if (stats) *stats = outcome.stats;
  switch (outcome.end) {
    case CtEnd::time_out:
      return false;
    case CtEnd::memory_ceiling:
      refuse_memory(network_bytes + outcome.needed_bytes, memory);
      return false;
    case CtEnd::complete:
      break;
  }
  write_results(problem.statistic, outcome.shares, results);
  return true;
}

bool exact_ct_reference(const CtProblem& problem, const frame::TimeBudget& budget,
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
  const CtTails shares{tails.left / g, tails.point / g, tails.right / g, tails.two_sided / g};
  write_results(problem.statistic, shares, results);
  return true;
}

}  // namespace tarvik::contingency
