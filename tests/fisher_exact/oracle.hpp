// An independent Fisher's exact test for small tables: every table with the
// observed margins is enumerated and its probability formed from ln k! (by
// std::lgamma); the tables counted are those whose log-probability is at most
// the observed one's plus the network's tolerance.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace tarvik::testing {

using Rows = std::vector<std::vector<int>>;  // table[i][j], row i, column j

struct OracleResult {
  double observed = 0;  // exp(log P(observed) + tol)
  double p_value = 0;
  std::int64_t tables = 0;
};

// A table of n counts drawn with equal cell probabilities.
inline Rows even_table(int r, int c, int n, unsigned seed) {
  std::mt19937 rng(seed);
  Rows t(static_cast<std::size_t>(r), std::vector<int>(static_cast<std::size_t>(c), 0));
  for (int u = 0; u < n; ++u) {
    const auto k = rng() % static_cast<unsigned>(r * c);
    ++t[k / static_cast<unsigned>(c)][k % static_cast<unsigned>(c)];
  }
  return t;
}

// The counts column by column (cell (i, j) at i + j x r), and their total.
inline std::vector<std::int32_t> column_major(const Rows& t, std::int32_t& total) {
  std::vector<std::int32_t> cells;
  total = 0;
  for (std::size_t j = 0; j < t.at(0).size(); ++j) {
    for (const auto& row : t) {
      cells.push_back(row[j]);
      total += row[j];
    }
  }
  return cells;
}

inline double oracle_log_fact(int k) { return std::lgamma(k + 1.0); }

// Calls visit(table) for every table with these row and column totals.
inline void for_each_table(const std::vector<int>& row, const std::vector<int>& col,
                           const std::function<void(const Rows&)>& visit) {
  const std::size_t r = row.size(), c = col.size();
  Rows t(r, std::vector<int>(c, 0));
  std::vector<int> left = row;
  // Column j, row i: the last row of a column and the last column are forced.
  std::function<void(std::size_t, std::size_t, int)> fill = [&](std::size_t j, std::size_t i, int col_left) {
    if (j == c - 1) {
      for (std::size_t k = 0; k < r; ++k) t[k][j] = left[k];
      visit(t);
      return;
    }
    if (i == r - 1) {
      if (col_left > left[i]) return;
      t[i][j] = col_left;
      left[i] -= col_left;
      fill(j + 1, 0, col[j + 1]);
      left[i] += col_left;
      return;
    }
    for (int x = 0; x <= std::min(col_left, left[i]); ++x) {
      t[i][j] = x;
      left[i] -= x;
      fill(j, i + 1, col_left - x);
      left[i] += x;
    }
  };
  fill(0, 0, col[0]);
}

inline OracleResult fisher_oracle(const Rows& table, double tol = 3.45254e-7) {
  const std::size_t r = table.size(), c = table.at(0).size();
  std::vector<int> row(r, 0), col(c, 0);
  int n = 0;
  for (std::size_t i = 0; i < r; ++i) {
    for (std::size_t j = 0; j < c; ++j) {
      row[i] += table[i][j];
      col[j] += table[i][j];
      n += table[i][j];
    }
  }
  double constant = -oracle_log_fact(n);
  for (int t : row) constant += oracle_log_fact(t);
  for (int t : col) constant += oracle_log_fact(t);
  auto log_prob = [&](const Rows& t) {
    double s = constant;
    for (const auto& rr : t) {
      for (int x : rr) s -= oracle_log_fact(x);
    }
    return s;
  };
  const double observed = log_prob(table);
  OracleResult out;
  out.observed = std::exp(observed + tol);
  for_each_table(row, col, [&](const Rows& t) {
    ++out.tables;
    const double lp = log_prob(t);
    if (lp <= observed + tol) out.p_value += std::exp(lp);
  });
  return out;
}

}  // namespace tarvik::testing
