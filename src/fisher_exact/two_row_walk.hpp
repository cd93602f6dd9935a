// Exact path bounds of two-row sub-tables by a walk over their columns.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frame/budget.hpp"

namespace tarvik::fexact {

// The smallest and the largest sum of ln x! over the cells of the two-row
// tables whose columns hold c_j, c_(j+1), ..., c_m (every suffix of the list
// given) and whose first row holds s, for every s up to smax. The sums of a
// column split (x, c - x) are convex in x, so neither extreme has a closed
// form that keeps to the integers; the walk keeps, column by column from the
// last, the extremes of every first-row total.
class TwoRowWalk {
 public:
  struct Extremes {
    double smallest = 0, largest = 0;
  };

  // Work of a walk over these columns (one step per column and split).
  static std::uint64_t cost(std::span<const std::int32_t> cols, std::int32_t smax);
  // Work of the walk that two_row_extremes() does: only the states that
  // at(0, smax) reads.
  static std::uint64_t reach_cost(std::span<const std::int32_t> cols, std::int32_t smax);

  // With a budget, the walk stops early once it has stopped (stopped()
  // then tells, and the extremes are not to be read). top_only walks only
  // what at(0, smax) reads.
  TwoRowWalk(std::span<const std::int32_t> cols, std::int32_t smax, std::span<const double> log_fact,
             frame::Budget* budget = nullptr, bool top_only = false);

  bool stopped() const { return stopped_; }

  // Over columns from..m-1 (0-based) with first-row total s; s must not pass
  // smax nor the sum of those columns (top_only: only at(0, smax)).
  Extremes at(std::size_t from, std::int32_t s) const {
    const std::size_t i = first_[from] + static_cast<std::size_t>(s - low_[from]);
    return {smallest_[i], largest_[i]};
  }

 private:
  bool stopped_ = false;
  // Column j's first-row totals from low_[j] are held from first_[j] to
  // first_[j + 1].
  std::vector<std::size_t> first_;
  std::vector<std::int64_t> low_;
  std::vector<double> smallest_, largest_;
};

// The same extremes for one sub-table: columns cols, first row s (not to
// be read once the budget given has stopped).
TwoRowWalk::Extremes two_row_extremes(std::span<const std::int32_t> cols, std::int32_t s,
                                      std::span<const double> log_fact, frame::Budget* budget = nullptr);

}  // namespace tarvik::fexact
