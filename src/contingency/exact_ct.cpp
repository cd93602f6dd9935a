#include "contingency/exact_ct.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "frame/messages.hpp"

namespace tarvik::contingency {
namespace {

// Steps of the stage walk between clock readings: a step is one partial path
// or one arc touched, a few nanoseconds each.
constexpr std::uint64_t kClockEvery = std::uint64_t{1} << 16;

// The columns in the order the walk settles soonest; the distribution does
// not depend on it. Linear: ascending score, a stable sort, so that the
// partial sums climb steadily and the bounds settle partial tables sooner
// (five times faster on 2 x 50 with shuffled scores). Chi-square: ascending
// column total, so that columns of one total come together and their terms,
// multiples of one step, merge before the next total's (2 x 12 of totals
// drawn from 20 to 40: 11 GiB to 1.1 GiB); equal totals keep the caller's
// order.
class ColumnOrder {
 public:
  explicit ColumnOrder(const CtProblem& caller)
      : problem(caller), column_(caller.column_totals.size()) {
    for (std::size_t j = 0; j < column_.size(); ++j) column_[j] = j;
    const std::size_t c = column_.size();
    if (caller.statistic == kCtLinear) {
      // A score that is not a number has no place in an order; the network
      // refuses it, naming its column.
      for (double score : caller.coefficients)
        if (!std::isfinite(score)) return;
      std::stable_sort(column_.begin(), column_.end(), [&](std::size_t a, std::size_t b) {
        return caller.coefficients[a] < caller.coefficients[b];
      });
    } else {
      std::stable_sort(column_.begin(), column_.end(), [&](std::size_t a, std::size_t b) {
        return caller.column_totals[a] < caller.column_totals[b];
      });
    }
    coefficients_.resize(caller.coefficients.size());
    for (std::size_t j = 0; j < c; ++j) {
      problem.column_totals[j] = caller.column_totals[column_[j]];
      for (std::size_t row = 0; row * c < coefficients_.size(); ++row) {
        coefficients_[row * c + j] = caller.coefficients[row * c + column_[j]];
      }
    }
    problem.coefficients = coefficients_;
  }

  // The caller's number (from 1) of the column numbered `j` here.
  int caller_column(std::int32_t j) const {
    return static_cast<int>(column_[static_cast<std::size_t>(j - 1)] + 1);
  }

  CtProblem problem;

 private:
  std::vector<std::size_t> column_;
  std::vector<double> coefficients_;
};

}  // namespace

void write_ct_results(std::int32_t statistic, const CtTails& shares, std::span<double> results) {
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

Check check_ct_margins(std::int32_t b, std::span<const std::int32_t> column_totals) {
  if (auto r = negative_total(column_totals, frame::msg::kNegativeColumnTotal)) return r;
  if (b < 0) return frame::Ending::refused(frame::kStatusInvalid, frame::msg::kNegativeRowTotal, 1, b);
  const std::int64_t n = sum_of(column_totals);
  if (b > n) {
    return frame::Ending::refused(frame::kStatusInvalid, frame::msg::kRowTotalExceedsColumns, b,
                   static_cast<long long>(n));
  }
  return std::nullopt;
}

Check check_ct_statistic(std::int32_t statistic) {
  if (statistic == kCtChiSquare || statistic == kCtLinear) return std::nullopt;
  return frame::Ending::refused(frame::kStatusInvalid, frame::msg::kStatisticOption, statistic);
}

CtOutcome exact_ct_compute(const CtProblem& caller, frame::Budget& budget, CtPasts pasts) {
  const ColumnOrder ordered(caller);
  const CtProblem& problem = ordered.problem;
  const std::uint64_t memory = budget.memory_ceiling();
  CtOutcome out;
  const std::uint64_t network_bytes = ct_log_network_bytes(problem.b, problem.column_totals);
  if (network_bytes > memory) {
    out.ending = frame::Ending::memory(network_bytes);
    return out;
  }
  CtNetwork net;
  std::int32_t bad_x = 0;
  const bool log_weights = problem.weights == CtWeights::log_gamma;
  if (const std::int32_t bad = ct_build_log_network(problem.coefficients, problem.b,
                                                    problem.column_totals, problem.statistic,
                                                    net, &bad_x, log_weights)) {
    out.ending = frame::Ending::refused(frame::kStatusInvalid, frame::msg::kTermNotFinite,
                                        ordered.caller_column(bad), bad_x);
    return out;
  }
  frame::PacedCheck paced(budget, kClockEvery);
  if (!ct_log_path_bounds(net, paced, log_weights)) {
    out.ending = budget.ending();
    return out;
  }
  const CtStageWalkOutcome walked =
      ct_stage_walk(net, problem.walk, paced, memory - network_bytes, pasts, problem.weights);
  out.stats = walked.stats;
  out.ending = walked.ending;
  if (out.ending.end == frame::End::memory_ceiling) out.ending.needed_bytes += network_bytes;
  if (out.ending.complete()) out.shares = walked.shares;
  return out;
}

CtOutcome exact_ct_reference(const CtProblem& problem, frame::Budget& budget) {
  CtOutcome out;
  CtNetwork net;
  if (auto refused = ct_build_network(problem.coefficients, problem.b, problem.column_totals,
                                      problem.statistic, net)) {
    out.ending = *refused;
    return out;
  }
  ct_path_bounds(net);
  const double g = net.stages.front().weight.front();
  // Past the range the weights are infinite and every share would be NaN.
  if (!std::isfinite(g)) {
    out.ending = frame::Ending::refused(frame::kStatusLimit, frame::msg::kTableWeightOverflow,
                                        static_cast<long long>(sum_of(problem.column_totals)),
                                        problem.b);
    return out;
  }
  CtTails tails;
  out.ending = ct_enumerate(net, problem.walk, budget, tails);
  if (out.ending.complete()) {
    out.shares = {tails.left / g, tails.point / g, tails.right / g, tails.two_sided / g};
  }
  return out;
}

}  // namespace tarvik::contingency
