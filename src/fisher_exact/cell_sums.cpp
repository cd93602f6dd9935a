/*
 * Bounds the sum of table entries over the cells of tables with fixed row and column totals: the
 * least by routing units along cheapest paths, the greatest by greedy splits from above and a
 * greedily filled table from below. The routing and the greedy table both use supply_ and demand_
 * as scratch, refilled at the start of each call, so one object cannot serve two calls at once;
 * the ceiling touches no member. The routing takes totals in any order, but the other two read
 * their lists from the back and need them ascending.
 */
#include "fisher_exact/cell_sums.hpp"

#include <algorithm>
#include <limits>

namespace tarvik::fexact {

namespace {

constexpr double kFar = std::numeric_limits<double>::infinity();
// Improvements smaller than this are rounding, not a cheaper path (which
// would let the search cycle on paths of equal cost).
constexpr double kRounding = 1e-12;

// The greatest sum of ln x! of one total split over ascending capacities.
double greedy_split(std::int64_t total, std::span<const std::int32_t> caps, std::span<const double> L,
                    double zero) {
  // Filled from the last, largest capacity: a total of 5 over {2, 4} takes 4, then 1, giving ln 4!
  // + ln 1! = ln 24.
  double s = 0;
  for (std::size_t k = caps.size(); k-- > 0 && total > 0;) {
    const std::int64_t x = std::min<std::int64_t>(total, caps[k]);
    s += L[static_cast<std::size_t>(x)] - zero;
    total -= x;
  }
  return s;
}

}  // namespace

double CellSums::least(std::span<const std::int32_t> rows, std::span<const std::int32_t> cols,
                       std::span<const double> L, frame::Budget* budget) {
  const std::size_t r = rows.size(), c = cols.size();
  x_.assign(r * c, 0);
  supply_.assign(rows.begin(), rows.end());
  demand_.assign(cols.begin(), cols.end());
  from_row_.assign(r, -1);
  from_col_.assign(c, -1);
  row_dist_.assign(r, kFar);
  col_dist_.assign(c, kFar);
  std::int64_t units = 0;
  for (std::int32_t t : rows) units += t;
  auto marginal = [&](std::int32_t k) { return L[static_cast<std::size_t>(k)] - L[static_cast<std::size_t>(k - 1)]; };
  for (; units > 0; --units) {
    for (std::size_t i = 0; i < r; ++i) {
      // Rows with units left are the sources, at distance 0; a from_row_ of -1 marks where a path
      // starts.
      row_dist_[i] = supply_[i] > 0 ? 0 : kFar;
      from_row_[i] = -1;
    }
    std::fill(col_dist_.begin(), col_dist_.end(), kFar);
    // Bellman-Ford over the two sides in turn; the residual graph has no
    // negative cycle while the flow is optimal.
    for (;;) {
      if (budget != nullptr && budget->tick(2 * r * c)) return std::numeric_limits<double>::quiet_NaN();
      for (std::size_t i = 0; i < r; ++i) {
        if (row_dist_[i] == kFar) continue;
        const std::int32_t* xi = x_.data() + i * c;
        for (std::size_t j = 0; j < c; ++j) {
          const double d = row_dist_[i] + marginal(xi[j] + 1);
          if (d < col_dist_[j] - kRounding) {
            col_dist_[j] = d;
            from_col_[j] = static_cast<std::int32_t>(i);
          }
        }
      }
      bool changed = false;
      for (std::size_t j = 0; j < c; ++j) {
        if (col_dist_[j] == kFar) continue;
        for (std::size_t i = 0; i < r; ++i) {
          const std::int32_t held = x_[i * c + j];
          // An empty cell has no unit to give back, and marginal(0) would read before the table.
          if (held == 0) continue;
          const double d = col_dist_[j] - marginal(held);
          if (d < row_dist_[i] - kRounding) {
            row_dist_[i] = d;
            from_row_[i] = static_cast<std::int32_t>(j);
            changed = true;
          }
        }
      }
      // Column distances follow from row distances, so a sweep that lowers no row has settled both
      // sides.
      if (!changed) break;
    }
    std::size_t best = c;
    for (std::size_t j = 0; j < c; ++j) {
      if (demand_[j] > 0 && (best == c || col_dist_[j] < col_dist_[best])) best = j;
    }
    if (best == c || col_dist_[best] == kFar) break;  // totals that do not agree
    --demand_[best];
    // Walks the path backwards: a row passed on the way gains a unit in this column and gives one
    // up in the column before it, so its total stays; only the starting row spends supply.
    for (std::size_t j = best;;) {
      const auto i = static_cast<std::size_t>(from_col_[j]);
      ++x_[i * c + j];
      if (from_row_[i] < 0) {
        --supply_[i];
        break;
      }
      j = static_cast<std::size_t>(from_row_[i]);
      --x_[i * c + j];
    }
  }
  double s = 0;
  for (std::int32_t v : x_) s += L[static_cast<std::size_t>(v)];
  return s;
}

double CellSums::most_ceiling(std::span<const std::int32_t> rows, std::span<const std::int32_t> cols,
                              std::span<const double> L, double zero) {
  // For rows {1, 3} and columns {2, 2}, the columns alone give 2 ln 2 and the rows alone ln 2, so
  // ln 2 is returned.
  double by_cols = 0, by_rows = 0;
  for (std::int32_t t : cols) by_cols += greedy_split(t, rows, L, zero);
  for (std::int32_t t : rows) by_rows += greedy_split(t, cols, L, zero);
  return std::min(by_cols, by_rows);
}

double CellSums::greedy_table(std::span<const std::int32_t> rows, std::span<const std::int32_t> cols,
                              std::span<const double> L, double zero) {
  supply_.assign(rows.rbegin(), rows.rend());
  demand_.assign(cols.rbegin(), cols.rend());
  double s = 0;
  std::size_t i = 0, j = 0;
  while (i < supply_.size() && j < demand_.size()) {
    const std::int32_t v = std::min(supply_[i], demand_[j]);
    s += L[static_cast<std::size_t>(v)] - zero;
    supply_[i] -= v;
    demand_[j] -= v;
    // Each step empties a row, a column or both, so the loop ends within rows + columns steps.
    if (supply_[i] == 0) ++i;
    if (j < demand_.size() && demand_[j] == 0) ++j;
    // Keep taking the largest of what is left on each side.
    if (i < supply_.size()) std::sort(supply_.begin() + static_cast<std::ptrdiff_t>(i), supply_.end(), std::greater<>());
    if (j < demand_.size()) std::sort(demand_.begin() + static_cast<std::ptrdiff_t>(j), demand_.end(), std::greater<>());
  }
  return s;
}

}  // namespace tarvik::fexact
