/*
 * Tabulates random assignments of column labels to observations grouped by row. One class lays out
 * row offsets and labels once, so each draw only needs a new permutation and a counting pass. The
 * other sizes its label array up front and rewrites it in column order before each shuffle,
 * drawing its indices by rejection.
 */
#include "contingency/draw_random_table.hpp"

#include <algorithm>

namespace tarvik::contingency {

RandomTables::RandomTables(std::span<const std::int32_t> row_totals,
                           std::span<const std::int32_t> column_totals) {
  const auto columns = static_cast<std::int32_t>(column_totals.size());
  for (std::size_t i = 0; i < row_totals.size(); ++i) {
    const std::int32_t offset = static_cast<std::int32_t>(i) * columns;
    // Offsets are premultiplied, so a draw only adds the column: row totals 2, 1 with three
    // columns give 0, 0, 3.
    row_offset_.insert(row_offset_.end(), static_cast<std::size_t>(std::max(row_totals[i], 0)),
                       offset);
  }
  const std::size_t n = row_offset_.size();
  column_of_.assign(n, -1);
  std::size_t k = 0;
  for (std::size_t j = 0; j < column_totals.size() && k < n; ++j) {
    const std::size_t run = static_cast<std::size_t>(std::max(column_totals[j], 0));
    // Column totals beyond the row sum are cut off here, keeping the fill inside column_of_; a
    // shortfall leaves -1 at the tail.
    const std::size_t end = std::min(n, k + run);
    std::fill(column_of_.begin() + static_cast<std::ptrdiff_t>(k),
              column_of_.begin() + static_cast<std::ptrdiff_t>(end), static_cast<std::int32_t>(j));
    k = end;
  }
  permutation_.resize(n);
}

void RandomTables::draw(kernel::Generators& g, std::span<std::int32_t> cells) {
  kernel::random_permutation(g, static_cast<std::int32_t>(permutation_.size()), permutation_,
                             scratch_);
  std::fill(cells.begin(), cells.end(), 0);
  for (std::size_t m = 0; m < permutation_.size(); ++m) {
    // Position m fixes the row, the permuted value picks the label.
    const std::int32_t column = column_of_[static_cast<std::size_t>(permutation_[m])];
    if (column >= 0) ++cells[static_cast<std::size_t>(row_offset_[m] + column)];
  }
}

ShuffledTables::ShuffledTables(std::span<const std::int32_t> row_totals,
                               std::span<const std::int32_t> column_totals)
    : rows_(row_totals.begin(), row_totals.end()), columns_(column_totals.begin(), column_totals.end()) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    n += static_cast<std::uint64_t>(rows_[i]);
    // Subtracting the largest row saves the most draws; ties keep the first.
    if (rows_[i] > rows_[last_row_]) last_row_ = i;
  }
  labels_.resize(static_cast<std::size_t>(n));
}

void ShuffledTables::lay_out() {
  auto at = labels_.begin();
  for (std::size_t j = 0; j < columns_.size(); ++j) {
    // fill_n checks no bounds, so column totals must not exceed the label count.
    at = std::fill_n(at, columns_[j], static_cast<std::int32_t>(j));
  }
}

std::uint32_t ShuffledTables::below(kernel::Generators& g, std::uint32_t n) {
  std::uint64_t product = (g.mt.next() >> 32) * std::uint64_t{n};
  auto low = static_cast<std::uint32_t>(product);
  if (low < n) {
    // Rejecting low halves under this floor evens out the results: for n = 3 it is 1, so only a
    // draw of 0 is repeated. As floor < n, the outer test usually avoids the division.
    const std::uint32_t floor = static_cast<std::uint32_t>(-n) % n;  // 2^32 mod n
    while (low < floor) {
      product = (g.mt.next() >> 32) * std::uint64_t{n};
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<std::uint32_t>(product >> 32);
}

void draw_random_table(kernel::Generators& g, std::span<const std::int32_t> row_totals,
                       std::span<const std::int32_t> column_totals, std::span<std::int32_t> cells) {
  RandomTables(row_totals, column_totals).draw(g, cells);
}

}  // namespace tarvik::contingency
