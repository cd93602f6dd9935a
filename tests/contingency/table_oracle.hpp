// Brute force over contingency tables, independent of the library: every
// table with given margins, and its probability from factorials in long
// double.
#pragma once

#include <cmath>
#include <functional>
#include <vector>

namespace tarvik::testing {

using Cells = std::vector<int>;

// Every r x c table (cells row by row) with these row and column totals.
inline std::vector<Cells> all_tables(const std::vector<int>& rows,
                                     const std::vector<int>& columns) {
  const std::size_t r = rows.size(), c = columns.size();
  std::vector<Cells> tables;
  Cells cells(r * c, 0);
  std::vector<int> row_left = rows, column_left = columns;
  std::function<void(std::size_t)> fill = [&](std::size_t k) {
    if (k == r * c) {
      for (int left : row_left) if (left != 0) return;
      for (int left : column_left) if (left != 0) return;
      tables.push_back(cells);
      return;
    }
    const std::size_t i = k / c, j = k % c;
    const int most = std::min(row_left[i], column_left[j]);
    for (int v = 0; v <= most; ++v) {
      if (j + 1 == c && v != row_left[i]) continue;     // the last column takes the rest
      if (i + 1 == r && v != column_left[j]) continue;  // so does the last row
      cells[k] = v;
      row_left[i] -= v;
      column_left[j] -= v;
      fill(k + 1);
      row_left[i] += v;
      column_left[j] += v;
    }
    cells[k] = 0;
  };
  fill(0);
  return tables;
}

// prod r_i! prod c_j! / (N! prod n_ij!)
inline double exact_probability(const Cells& cells, const std::vector<int>& rows,
                                const std::vector<int>& columns) {
  auto lf = [](int k) { return std::lgamma(static_cast<long double>(k) + 1); };
  long double log_p = 0;
  int n = 0;
  for (int t : rows) {
    log_p += lf(t);
    n += t;
  }
  for (int t : columns) log_p += lf(t);
  for (int v : cells) log_p -= lf(v);
  log_p -= lf(n);
  return static_cast<double>(std::exp(log_p));
}

}  // namespace tarvik::testing
