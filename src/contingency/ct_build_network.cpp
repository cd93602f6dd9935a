#include <algorithm>
#include <cmath>

#include "contingency/ct_network.hpp"
#include "contingency/limits.hpp"
#include "frame/messages.hpp"
#include "kernel/log_gamma.hpp"

namespace tarvik::contingency {
namespace {

// In 64 bits: a stage may end at the largest count a caller can pass.
std::int64_t last_value(const CtStage& stage) { return std::int64_t{stage.lo} + stage.count - 1; }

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

// The values of the stages after each column: running bounds lo .. hi of the
// row-1 count placed so far, as the margins allow.
class StageRanges {
 public:
  StageRanges(std::int32_t b, std::span<const std::int32_t> totals) : b_(b), totals_(totals) {
    for (std::int32_t t : totals) after_ += t;
  }
  // Advances past column i (from 0); the stage after it holds lo() .. hi().
  void next(std::size_t i) {
    after_ -= totals_[i];
    hi_ = std::min<std::int64_t>(hi_ + totals_[i], b_);
    lo_ = i + 1 < totals_.size() ? std::max<std::int64_t>(lo_, b_ - after_)
                                 : std::max<std::int64_t>(lo_, b_);
  }
  std::int64_t lo() const { return lo_; }
  std::int64_t hi() const { return hi_; }

 private:
  std::int64_t b_;
  std::span<const std::int32_t> totals_;
  std::int64_t after_ = 0;  // sum of the column totals after the current column
  std::int64_t lo_ = 0, hi_ = 0;
};

// The x range, terms and (unless log_weight is null) ln C(c_i, x) of column
// i between two built stages. Returns the first x whose term is not finite,
// or -1.
std::int32_t fill_column(std::span<const double> coefficients, std::size_t i, std::size_t columns,
                         std::int32_t statistic, const CtStage& from, const CtStage& to,
                         CtColumn& column, std::vector<double>* log_weight) {
  const std::int32_t total = column.total;
  column.x_lo = static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t{to.lo} - last_value(from)));
  column.x_hi = static_cast<std::int32_t>(
      std::min<std::int64_t>(total, last_value(to) - from.lo));
  const auto xs = static_cast<std::size_t>(std::int64_t{column.x_hi} - column.x_lo + 1);
  column.increment.resize(xs);
  if (log_weight) log_weight->resize(xs);
  const double log_total = log_weight ? kernel::log_gamma(static_cast<double>(total) + 1) : 0;
  for (std::int64_t wide = column.x_lo; wide <= column.x_hi; ++wide) {
    const auto x = static_cast<std::int32_t>(wide);
    const double increment = ct_arc_increment(coefficients, i, columns, total, x, statistic);
    // A term that is not a number would drop out of the path bounds and
    // send whole sub-networks to the wrong tail.
    if (!std::isfinite(increment)) return x;
    const auto k = static_cast<std::size_t>(wide - column.x_lo);
    column.increment[k] = increment;
    if (!log_weight) continue;
    (*log_weight)[k] = log_total - kernel::log_gamma(static_cast<double>(x) + 1) -
                       kernel::log_gamma(static_cast<double>(total - x) + 1);
  }
  return -1;
}

}  // namespace

double ct_arc_increment(std::span<const double> coefficients, std::size_t i, std::size_t columns,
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

CtArcRange ct_arcs_from(const CtNetwork& net, std::size_t column, std::int32_t node) {
  const CtStage& to = net.stages[column];
  const CtColumn& col = net.columns[column - 1];
  const std::int64_t v = static_cast<std::int64_t>(net.stages[column - 1].lo) + node;
  const std::int64_t first = std::max<std::int64_t>(0, to.lo - v);
  const std::int64_t last = std::min<std::int64_t>(col.total, last_value(to) - v);
  return {static_cast<std::int32_t>(first), static_cast<std::int32_t>(last)};
}

Check ct_build_network(std::span<const double> coefficients, std::int32_t b,
                       std::span<const std::int32_t> column_totals, std::int32_t statistic,
                       CtNetwork& net) {
  const std::size_t c = column_totals.size();
  net.stages.assign(c + 1, CtStage{});
  net.columns.assign(c, CtColumn{});
  net.stages[0].count = 1;  // u = 0

  StageRanges range(b, column_totals);
  for (std::size_t i = 0; i < c; ++i) {
    range.next(i);
    const std::int64_t m = range.hi() - range.lo() + 1;
    if (m >= kCtNodeLimit) {
      return frame::Ending::refused(frame::kStatusLimit, frame::msg::kNodeStackExceeded,
                                    kCtNodeLimit);
    }
    CtStage& to = net.stages[i + 1];
    to.lo = static_cast<std::int32_t>(range.lo());
    to.count = static_cast<std::int32_t>(m);

    CtColumn& column = net.columns[i];
    const CtStage& from = net.stages[i];
    column.total = column_totals[i];
    column.arcs = count_arcs(from, to, column.total);
    if (column.arcs + 1 >= kCtArcLimit) {
      return frame::Ending::refused(frame::kStatusLimit, frame::msg::kArcStackExceeded,
                                    kCtArcLimit);
    }
    const std::int32_t bad = fill_column(coefficients, i, c, statistic, from, to, column,
                                         &column.weight);
    if (bad >= 0) {
      return frame::Ending::refused(frame::kStatusInvalid, frame::msg::kTermNotFinite,
                                    static_cast<int>(i + 1), bad);
    }
    for (double& w : column.weight) w = std::exp(w);
  }
  CtStage& last = net.stages[c];
  last.longest.assign(1, 0.0);
  last.shortest.assign(1, 0.0);
  last.weight.assign(1, 1.0);
  return std::nullopt;
}

std::uint64_t ct_log_network_bytes(std::int32_t b, std::span<const std::int32_t> column_totals) {
  // Per node: longest, shortest, weight and its scale; per x of a column: its
  // term and log weight.
  constexpr std::uint64_t kNode = 4 * sizeof(double), kX = 2 * sizeof(double);
  std::uint64_t bytes = (column_totals.size() + 1) * (sizeof(CtStage) + sizeof(CtColumn)) + kNode;
  StageRanges range(b, column_totals);
  std::int64_t from_lo = 0, from_hi = 0;
  for (std::size_t i = 0; i < column_totals.size(); ++i) {
    range.next(i);
    const std::int64_t x_lo = std::max<std::int64_t>(0, range.lo() - from_hi);
    const std::int64_t x_hi = std::min<std::int64_t>(column_totals[i], range.hi() - from_lo);
    bytes += kNode * static_cast<std::uint64_t>(range.hi() - range.lo() + 1) +
             kX * static_cast<std::uint64_t>(std::max<std::int64_t>(0, x_hi - x_lo + 1));
    from_lo = range.lo();
    from_hi = range.hi();
  }
  return bytes;
}

std::int32_t ct_build_log_network(std::span<const double> coefficients, std::int32_t b,
                                  std::span<const std::int32_t> column_totals,
                                  std::int32_t statistic, CtNetwork& net, std::int32_t* bad_x,
                                  bool log_weights) {
  const std::size_t c = column_totals.size();
  net.stages.assign(c + 1, CtStage{});
  net.columns.assign(c, CtColumn{});
  net.stages[0].count = 1;  // u = 0

  StageRanges range(b, column_totals);
  for (std::size_t i = 0; i < c; ++i) {
    range.next(i);
    CtStage& to = net.stages[i + 1];
    to.lo = static_cast<std::int32_t>(range.lo());
    to.count = static_cast<std::int32_t>(range.hi() - range.lo() + 1);
    CtColumn& column = net.columns[i];
    column.total = column_totals[i];
    const std::int32_t bad = fill_column(coefficients, i, c, statistic, net.stages[i], to, column,
                                         log_weights ? &column.log_weight : nullptr);
    if (bad >= 0) {
      *bad_x = bad;
      return static_cast<std::int32_t>(i + 1);
    }
  }
  CtStage& last = net.stages[c];
  last.longest.assign(1, 0.0);
  last.shortest.assign(1, 0.0);
  last.weight.assign(1, 1.0);
  last.scale.assign(1, 0.0);
  return 0;
}

}  // namespace tarvik::contingency
