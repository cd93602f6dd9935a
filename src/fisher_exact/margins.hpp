// What both network methods derive from the checked table: the margins in the
// network's orientation, ln k! and the observed path length. One set of
// routines, so that both methods start from bit-identical terms.
#pragma once

#include <cstdint>
#include <span>

namespace tarvik::fexact {

// ln k! for k = 0..total by the recurrence that takes a logarithm of odd
// arguments only: ln (2m)! = ln (2m - 1)! + ln 2 + ln m! - ln (m - 1)!.
void fill_log_factorials(std::span<double> L, std::int32_t total);

// The totals of the table (cell (i, j) at i + j x ldtabl), each list sorted
// ascending with sort_ints. When nrow > ncol the table is used transposed:
// rows receives the ncol column totals and cols the nrow row totals. Both
// spans hold at least max(nrow, ncol) entries; rows keeps min(nrow, ncol)
// of them in use, cols max(nrow, ncol).
void oriented_totals(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> table,
                     std::int32_t ldtabl, std::span<std::int32_t> rows, std::span<std::int32_t> cols);

// The observed path length with the tolerance in it: tol + the sum over the
// oriented columns of ln C_j! minus ln x! of their cells, summed column by
// column as the cells stand in the caller's table.
double observed_length(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> table,
                       std::int32_t ldtabl, std::span<const std::int32_t> cols, std::span<const double> L);

// ln N! - sum of ln R_i!: a complete table of path length P has probability
// exp(P - D).
double table_constant(std::span<const std::int32_t> rows, std::int32_t total, std::span<const double> L);

}  // namespace tarvik::fexact
