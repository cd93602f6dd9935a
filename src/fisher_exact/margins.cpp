/*
 * Turns a table into the numbers the network works with: sorted margins with the shorter side as
 * rows, a table of ln k!, and the lengths built from it. fill_log_factorials must run before
 * observed_length and table_constant, which only read L, and observed_length also needs the cols
 * that oriented_totals leaves.
 */
#include "fisher_exact/margins.hpp"

#include <algorithm>
#include <cmath>

#include "fisher_exact/sort_ints.hpp"
#include "fisher_exact/stores.hpp"

namespace tarvik::fexact {

void fill_log_factorials(std::span<double> L, std::int32_t total) {
  L[0] = 0;
  // Written whatever the total is, so L needs at least two entries.
  L[1] = 0;
  if (total >= 2) L[2] = std::log(2.0);
  for (std::int32_t k = 3; k <= total; k += 2) {
    const auto i = static_cast<std::size_t>(k);
    L[i] = L[i - 1] + std::log(static_cast<double>(k));
    if (k + 1 <= total) {
      const auto half = static_cast<std::size_t>((k + 1) / 2);
      // For k = 3 this gives ln 4! = ln 3! + ln 2 + ln 2! - ln 1! = ln 24. half is below k, so its
      // entries are already filled.
      L[i + 1] = L[i] + L[2] + L[half] - L[half - 1];
    }
  }
}

void oriented_totals(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> table,
                     std::int32_t ldtabl, std::span<std::int32_t> rows, std::span<std::int32_t> cols) {
  const auto ld = static_cast<std::size_t>(ldtabl);
  auto cell = [&](std::int32_t i, std::int32_t j) {
    return table[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * ld];
  };
  for (std::int32_t i = 0; i < nrow; ++i) {
    std::int32_t s = 0;
    for (std::int32_t j = 0; j < ncol; ++j) s += cell(i, j);
    rows[static_cast<std::size_t>(i)] = s;
  }
  for (std::int32_t j = 0; j < ncol; ++j) {
    std::int32_t s = 0;
    for (std::int32_t i = 0; i < nrow; ++i) s += cell(i, j);
    cols[static_cast<std::size_t>(j)] = s;
  }
  sort_ints(rows.first(static_cast<std::size_t>(nrow)));
  sort_ints(cols.first(static_cast<std::size_t>(ncol)));
  if (nrow > ncol) {
    // Swaps nrow entries, the longer count, which is why both spans need that length. For a 3 x 2
    // table rows then starts with the 2 column totals, and its third entry is a leftover.
    std::swap_ranges(rows.begin(), rows.begin() + nrow, cols.begin());
  }
}

double observed_length(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> table,
                       std::int32_t ldtabl, std::span<const std::int32_t> cols, std::span<const double> L) {
  const std::int32_t r = std::min(nrow, ncol), c = std::max(nrow, ncol);
  const bool transposed = nrow > ncol;
  const auto ld = static_cast<std::size_t>(ldtabl);
  auto cell = [&](std::int32_t i, std::int32_t j) {
    return table[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * ld];
  };
  auto lf = [&](std::int64_t k) { return L[static_cast<std::size_t>(k)]; };
  // Starting from the tolerance lets a table of equal probability still count when rounding puts
  // its length slightly above the observed one.
  double O = kTolerance;
  for (std::int32_t j = 0; j < c; ++j) {
    double cells = 0;
    for (std::int32_t i = 0; i < r; ++i) cells += lf(transposed ? cell(j, i) : cell(i, j));
    // cols is sorted, so cols[j] need not be the total of the cells summed here; only the sum over
    // all j has to match.
    O += lf(cols[static_cast<std::size_t>(j)]) - cells;
  }
  return O;
}

double table_constant(std::span<const std::int32_t> rows, std::int32_t total, std::span<const double> L) {
  double row_sum = 0;
  for (std::int32_t t : rows) row_sum += L[static_cast<std::size_t>(t)];
  return L[static_cast<std::size_t>(total)] - row_sum;
}

}  // namespace tarvik::fexact
