// Bounds on the sum of ln x! over the cells of the tables with given row and
// column totals, cheaper than the searches of the reference network: the
// least sum exactly, by a flow, and the greatest between a table's value and
// a ceiling that lets each column (or row) take its most uneven split alone.
// The table may be ln k! less a line plus a constant (a value `zero` at 0):
// least() sums it over every cell; most_ceiling() and greedy_table() take
// `zero` off each entry they read, as a zero cell must add nothing to them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frame/budget.hpp"

namespace tarvik::fexact {

class CellSums {
 public:
  // The least sum over all tables (the negated longest path). ln x! is
  // convex, so the cheapest table is a convex-cost flow: units are routed
  // one at a time along the cheapest path of the residual graph (marginal
  // cost ln(x + 1) to add to a cell, -ln x to take from it), which keeps the
  // flow optimal for its value. The sum is then taken over the cells found.
  // With a budget the routing stops once it has stopped: NaN then. Its
  // work grows with the total, so a call may outlast a time limit.
  double least(std::span<const std::int32_t> rows, std::span<const std::int32_t> cols,
               std::span<const double> log_fact, frame::Budget* budget = nullptr);

  // At least the greatest sum: a split of one total over capacities has its
  // greatest sum when filled greedily from the largest capacity (that split
  // majorises every other), so the columns each split alone over the row
  // totals, or the rows over the column totals, bound every table; the
  // smaller of the two serves.
  static double most_ceiling(std::span<const std::int32_t> rows, std::span<const std::int32_t> cols,
                             std::span<const double> log_fact, double zero = 0);

  // At most the greatest sum: the value of the table filled greedily, the
  // largest remaining row total against the largest remaining column total.
  double greedy_table(std::span<const std::int32_t> rows, std::span<const std::int32_t> cols,
                      std::span<const double> log_fact, double zero = 0);

 private:
  std::vector<std::int32_t> x_, supply_, demand_, from_row_, from_col_;
  std::vector<double> row_dist_, col_dist_;
};

}  // namespace tarvik::fexact
