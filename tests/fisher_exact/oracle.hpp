// An independent Fisher's exact test for small tables: every table with the
// observed margins is enumerated and its probability formed from ln k! (by
// std::lgamma); the tables counted are those whose log-probability is at most
// the observed one's plus the network's tolerance.
#pragma once

#include <array>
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

// The two-sided p-value of a 2 x 3 or 3 x 3 table by every table with its
// margins, in long double: the last free cell walked by exact ratios of
// neighbouring terms, each walk anchored by lgammal at the walk's mode and
// stopped once its terms fall below 1e-40 of both the mode and the
// observed term. The tables counted are those within the tolerance of the
// observed log-probability.
inline long double long_double_oracle(const Rows& t, long double tol = 3.45254e-7L) {
  const std::size_t r = t.size(), c = t.at(0).size();
  std::vector<long long> row(r, 0), col(c, 0);
  for (std::size_t i = 0; i < r; ++i) {
    for (std::size_t j = 0; j < c; ++j) {
      row[i] += t[i][j];
      col[j] += t[i][j];
    }
  }
  auto lf = [](long long k) { return std::lgamma(k + 1.0L); };
  long double constant = 0;
  for (long long v : row) constant += lf(v);
  for (long long v : col) constant += lf(v);
  constant -= lf(row[0] + row[1] + (r == 3 ? row[2] : 0));
  // OracleCells of the 2 x 3 or 3 x 3 table from the free ones (a: cells before
  // the walked one, t: the walked one); false where a cell would be negative.
  using OracleCells = std::array<long long, 9>;  // a 2 x 3 table in the first six
  const std::size_t cells = r * c;
  auto fill = [&](const std::array<long long, 3>& a, long long w, OracleCells& x) {
    if (r == 2) {
      x = {a[0], w, row[0] - a[0] - w, col[0] - a[0], col[1] - w, col[2] - (row[0] - a[0] - w), 0, 0, 0};
    } else {
      const long long x02 = row[0] - a[0] - a[1], x12 = row[1] - a[2] - w;
      x = {a[0], a[1], x02, a[2], w, x12, col[0] - a[0] - a[2], col[1] - a[1] - w, col[2] - x02 - x12};
    }
    for (std::size_t k = 0; k < cells; ++k) {
      if (x[k] < 0) return false;
    }
    return true;
  };
  auto log_p = [&](const OracleCells& x) {
    long double s = constant;
    for (std::size_t k = 0; k < cells; ++k) s -= lf(x[k]);
    return s;
  };
  OracleCells x{};
  const std::array<long long, 3> observed_free = {t[0][0], r == 2 ? 0 : t[0][1], r == 2 ? 0 : t[1][0]};
  fill(observed_free, r == 2 ? t[0][1] : t[1][1], x);
  const long double log_limit = log_p(x) + tol, limit = std::exp(log_limit);
  long double p = 0;
  // One walk over the last free cell w, its other free cells fixed.
  auto walk = [&](const std::array<long long, 3>& a) {
    // The walked cell enters cells 1 and 2 (4 and 5, 7 and 8 for 3 x 3) in
    // opposite senses: P(w + 1) / P(w).
    auto up = [&](long long w, const OracleCells& y) {
      if (r == 2) return (long double)y[2] * y[4] / ((w + 1) * (long double)(y[5] + 1));
      return (long double)y[5] * y[7] / ((w + 1) * (long double)(y[8] + 1));
    };
    long long lo = 0, hi = std::min(row[r - 2], col[1]);
    while (lo <= hi && !fill(a, lo, x)) ++lo;
    while (hi >= lo && !fill(a, hi, x)) --hi;
    if (lo > hi) return;
    long long a0 = lo, b0 = hi;  // the mode: the first w whose ratio is below 1
    while (a0 < b0) {
      const long long mid = (a0 + b0) / 2;
      fill(a, mid, x);
      if (up(mid, x) >= 1) a0 = mid + 1; else b0 = mid;
    }
    fill(a, a0, x);
    const long double top = std::exp(log_p(x));
    long double term = top;
    for (long long w = a0;;) {
      if (term <= limit) p += term;
      if ((term < 1e-40L * top && term < 1e-40L * limit) || w == hi) break;
      fill(a, w, x);
      term *= up(w, x);
      ++w;
    }
    term = top;
    for (long long w = a0; w > lo;) {
      --w;
      fill(a, w, x);
      term /= up(w, x);
      if (term <= limit) p += term;
      if (term < 1e-40L * top && term < 1e-40L * limit) break;
    }
  };
  if (r == 2) {
    for (long long a0 = 0; a0 <= std::min(row[0], col[0]); ++a0) walk({a0, 0, 0});
  } else {
    for (long long a0 = 0; a0 <= std::min(row[0], col[0]); ++a0) {
      for (long long a1 = 0; a1 <= std::min(row[0] - a0, col[1]); ++a1) {
        for (long long a2 = 0; a2 <= std::min(row[1], col[0] - a0); ++a2) walk({a0, a1, a2});
      }
    }
  }
  return p;
}

}  // namespace tarvik::testing
