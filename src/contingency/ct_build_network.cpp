#include <algorithm>
#include <cmath>

#include "contingency/ct_network.hpp"
#include "contingency/limits.hpp"
#include "frame/call.hpp"
#include "kernel/log_gamma.hpp"

namespace tarvik::contingency {
namespace {

std::int32_t last_value(const CtStage& stage) { return stage.lo + stage.count - 1; }

// Arcs between two neighbouring stages: for each value v of `from`, the
// values of `to` in [v, v + total].
std::int64_t count_arcs(const CtStage& from, const CtStage& to, std::int32_t total) {
  std::int64_t arcs = 0;
  const std::int64_t to_hi = last_value(to);
  for (std::int64_t v = from.lo; v <= last_value(from); ++v) {
    const std::int64_t first = std::max<std::int64_t>(v, to.lo);
    const std::int64_t last = std::min<std::int64_t>(v + total, to_hi);
    if (last >= first) arcs += last - first + 1;
  }
  return arcs;
}

double arc_increment(std::span<const double> coefficients, std::size_t i, std::size_t columns,
                     std::int32_t total, std::int32_t x, std::int32_t statistic) {
  if (statistic == kCtChiSquare) {
    const double e1 = coefficients[i];
    const double e2 = coefficients[columns + i];
    const double d2 = static_cast<double>(total - x) - e2;
    const double d1 = static_cast<double>(x) - e1;
    return d2 * d2 / e2 + d1 * d1 / e1;
  }
  return static_cast<double>(x) * coefficients[i];
}

}  // namespace

CtArcRange ct_arcs_from(const CtNetwork& net, std::size_t column, std::int32_t node) {
  const CtStage& to = net.stages[column];
  const CtColumn& col = net.columns[column - 1];
  const std::int64_t v = static_cast<std::int64_t>(net.stages[column - 1].lo) + node;
  const std::int64_t first = std::max<std::int64_t>(0, to.lo - v);
  const std::int64_t last = std::min<std::int64_t>(col.total, last_value(to) - v);
  return {static_cast<std::int32_t>(first), static_cast<std::int32_t>(last)};
}

bool ct_build_network(std::span<const double> coefficients, std::int32_t b,
                      std::span<const std::int32_t> column_totals, std::int32_t statistic,
                      CtNetwork& net) {
  const std::size_t c = column_totals.size();
  net.stages.assign(c + 1, CtStage{});
  net.columns.assign(c, CtColumn{});
  net.stages[0].count = 1;  // u = 0

  std::int64_t after = 0;  // sum of the column totals after column i
  for (std::int32_t t : column_totals) after += t;
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  for (std::size_t i = 0; i < c; ++i) {
    const std::int32_t total = column_totals[i];
    after -= total;
    hi = std::min<std::int64_t>(hi + total, b);
    lo = i + 1 < c ? std::max<std::int64_t>(lo, b - after) : std::max<std::int64_t>(lo, b);
    const std::int64_t m = hi - lo + 1;
    if (m >= kCtNodeLimit) {
      frame::set_status(frame::kStatusLimit, frame::msg::kNodeStackExceeded, kCtNodeLimit);
      return false;
    }
    CtStage& to = net.stages[i + 1];
    to.lo = static_cast<std::int32_t>(lo);
    to.count = static_cast<std::int32_t>(m);

    CtColumn& column = net.columns[i];
    const CtStage& from = net.stages[i];
    column.total = total;
    column.arcs = count_arcs(from, to, total);
    if (column.arcs + 1 >= kCtArcLimit) {
      frame::set_status(frame::kStatusLimit, frame::msg::kArcStackExceeded, kCtArcLimit);
      return false;
    }
    column.x_lo = static_cast<std::int32_t>(std::max<std::int64_t>(0, lo - last_value(from)));
    column.x_hi = static_cast<std::int32_t>(std::min<std::int64_t>(total, hi - from.lo));
    const std::size_t xs = static_cast<std::size_t>(column.x_hi - column.x_lo + 1);
    column.increment.resize(xs);
    column.weight.resize(xs);
    const double log_total = kernel::log_gamma(static_cast<double>(total) + 1);
    for (std::int32_t x = column.x_lo; x <= column.x_hi; ++x) {
      const double increment = arc_increment(coefficients, i, c, total, x, statistic);
      // A term that is not a number would drop out of the path bounds and
      // send whole sub-networks to the wrong tail.
      if (!std::isfinite(increment)) {
        frame::set_status(frame::kStatusInvalid, frame::msg::kTermNotFinite,
                          static_cast<int>(i + 1), x);
        return false;
      }
      const auto k = static_cast<std::size_t>(x - column.x_lo);
      column.increment[k] = increment;
      column.weight[k] = std::exp(log_total - kernel::log_gamma(static_cast<double>(x) + 1) -
                                  kernel::log_gamma(static_cast<double>(total - x) + 1));
    }
  }
  CtStage& last = net.stages[c];
  last.longest.assign(1, 0.0);
  last.shortest.assign(1, 0.0);
  last.weight.assign(1, 1.0);
  return true;
}

}  // namespace tarvik::contingency
