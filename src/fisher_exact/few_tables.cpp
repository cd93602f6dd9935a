#include "fisher_exact/few_tables.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fisher_exact/stores.hpp"
#include "kernel/saddle_point.hpp"

namespace tarvik::fexact {

namespace {

// The most column terms formed ahead (8 MiB).
constexpr std::uint64_t kMostFormedTerms = std::uint64_t{1} << 20;

// C(n + k - 1, k - 1), the splits of n into k parts, or above cap.
std::uint64_t splits(std::uint64_t n, std::uint64_t k, std::uint64_t cap) {
  // C(n + k - 1, m) with m = min(n, k - 1), built up exactly: each partial
  // product is itself a binomial coefficient, and stays within cap.
  const std::uint64_t m = std::min(n, k - 1);
  std::uint64_t v = 1;
  for (std::uint64_t i = 1; i <= m; ++i) {
    const std::uint64_t top = n + k - 1 - m + i;
    // Within cap, v * top is the next coefficient times i, which 64 bits
    // hold for the caps and totals the callers pass.
    if (static_cast<long double>(v) * top / i > static_cast<long double>(cap)) return cap + 1;
    v = v * top / i;
  }
  return v;
}

std::uint64_t product_of_splits(std::span<const std::int32_t> totals, std::size_t parts, std::uint64_t cap) {
  std::uint64_t v = 1;
  for (std::size_t j = 0; j + 1 < totals.size(); ++j) {
    const std::uint64_t s = splits(static_cast<std::uint64_t>(totals[j]), parts, cap);
    if (s > cap || v > cap / s) return cap + 1;
    v *= s;
  }
  return v;
}

// One column's splits of its total over the rows, each part at most what
// its row has left, listed from the one that fills the first rows most.
void first_split(std::int64_t total, std::span<const std::int64_t> caps, std::span<std::int32_t> x) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    const std::int64_t v = std::min(total, caps[i]);
    x[i] = static_cast<std::int32_t>(v);
    total -= v;
  }
}

// The next split, false after the last.
bool next_split(std::span<const std::int64_t> caps, std::span<std::int32_t> x) {
  // The last row that can give one unit to the rows after it.
  std::int64_t room = 0, held = 0;  // of the rows after i
  for (std::size_t i = x.size(); i-- > 0;) {
    if (x[i] > 0 && room - held > 0) {
      --x[i];
      first_split(held + 1, caps.subspan(i + 1), x.subspan(i + 1));
      return true;
    }
    room += caps[i];
    held += x[i];
  }
  return false;
}

}  // namespace

std::uint64_t table_count_bound(std::span<const std::int32_t> rows, std::span<const std::int32_t> cols,
                                std::uint64_t cap) {
  return std::min(product_of_splits(cols, rows.size(), cap), product_of_splits(rows, cols.size(), cap));
}

FewTables few_tables_pvalue(std::size_t r, std::size_t c, std::span<const std::int32_t> given,
                            frame::Budget& budget, bool two_row_terms) {
  // Two columns are listed as two rows, whose terms are formed once below.
  std::vector<std::int32_t> flipped;
  std::span<const std::int32_t> cells = given;
  if (c == 2 && r > 2) {
    flipped.resize(given.size());
    for (std::size_t i = 0; i < r; ++i) {
      for (std::size_t j = 0; j < c; ++j) flipped[j * r + i] = given[i * c + j];
    }
    cells = flipped;
    std::swap(r, c);
  }
  std::vector<std::int64_t> rows(r, 0), cols(c, 0);
  for (std::size_t i = 0; i < r; ++i) {
    for (std::size_t j = 0; j < c; ++j) {
      rows[i] += cells[i * c + j];
      cols[j] += cells[i * c + j];
    }
  }
  double n = 0;
  for (std::int64_t t : rows) n += static_cast<double>(t);
  // ln P = base - sum over cells of (deviance from the expected cell + the
  // excess of ln x!), summed column by column.
  double base = -kernel::log_factorial_excess(n);
  for (std::int64_t t : rows) base += kernel::log_factorial_excess(static_cast<double>(t));
  for (std::int64_t t : cols) base += kernel::log_factorial_excess(static_cast<double>(t));
  auto form_term = [&](std::size_t j, std::span<const std::int32_t> x) {
    double s = 0;
    for (std::size_t i = 0; i < r; ++i) {
      const double cell = x[i];
      s += kernel::deviance(cell, static_cast<double>(rows[i]) * static_cast<double>(cols[j]) / n) +
           kernel::log_factorial_excess(cell);
    }
    return s;
  };
  // Two rows (the usual shape of few tables: one small row): a column's term
  // follows from its first cell, so each is formed once, the same bits.
  std::vector<double> formed;
  std::vector<std::size_t> formed_at(c);
  if (r == 2 && two_row_terms) {
    std::uint64_t entries = 0;
    for (std::int64_t t : cols) entries += static_cast<std::uint64_t>(std::min(t, rows[0])) + 1;
    if (entries <= kMostFormedTerms && entries * sizeof(double) <= budget.memory_ceiling()) {
      formed.reserve(entries);
      for (std::size_t j = 0; j < c; ++j) {
        formed_at[j] = formed.size();
        for (std::int64_t first = 0; first <= std::min(cols[j], rows[0]); ++first) {
          const std::int32_t pair[2] = {static_cast<std::int32_t>(first), static_cast<std::int32_t>(cols[j] - first)};
          formed.push_back(form_term(j, pair));
        }
      }
    }
  }
  auto column_term = [&](std::size_t j, std::span<const std::int32_t> x) {
    return formed.empty() ? form_term(j, x) : formed[formed_at[j] + static_cast<std::size_t>(x[0])];
  };
  // The table's columns (x[j * r + i]), what each leaves of the row totals
  // (left[j * r + i], after columns 0..j-1) and their terms.
  std::vector<std::int32_t> x(r * c);
  std::vector<std::int64_t> left((c + 1) * r);
  // prefix[j]: the terms of columns 0..j-1, summed in that order (as the
  // observed table's are, so that it ties with itself exactly).
  std::vector<double> prefix(c + 1, 0);
  auto column = [&](std::size_t j) { return std::span(x).subspan(j * r, r); };
  auto caps = [&](std::size_t j) { return std::span<const std::int64_t>(left).subspan(j * r, r); };
  for (std::size_t j = 0; j < c; ++j) {
    for (std::size_t i = 0; i < r; ++i) x[j * r + i] = cells[i * c + j];
  }
  double observed_terms = 0;
  for (std::size_t j = 0; j < c; ++j) observed_terms += column_term(j, column(j));
  const double observed = base - observed_terms + kTolerance;

  // Depth first over the first c - 1 columns; the last takes what is left.
  std::copy(rows.begin(), rows.end(), left.begin());
  auto settle = [&](std::size_t j) {  // column j is set: what it leaves and its term
    for (std::size_t i = 0; i < r; ++i) left[(j + 1) * r + i] = left[j * r + i] - x[j * r + i];
    prefix[j + 1] = prefix[j] + column_term(j, column(j));
  };
  long double sum = 0;
  std::size_t j = 0;
  first_split(cols[0], caps(0), column(0));
  settle(0);
  for (;;) {
    if (j + 2 < c) {
      ++j;
      first_split(cols[j], caps(j), column(j));
      settle(j);
      continue;
    }
    // Columns 0..c-2 set: the last one is forced.
    for (std::size_t i = 0; i < r; ++i) x[(c - 1) * r + i] = static_cast<std::int32_t>(left[(c - 1) * r + i]);
    const double lp = base - (prefix[c - 1] + column_term(c - 1, column(c - 1)));
    if (lp <= observed) sum += std::exp(lp);
    if (budget.tick(r * c)) return {budget.ending(), 0};
    // The next split of the deepest column that has one.
    for (;;) {
      if (next_split(caps(j), column(j))) {
        settle(j);
        break;
      }
      if (j == 0) return {{}, std::min(1.0, static_cast<double>(sum))};
      --j;
    }
  }
}

}  // namespace tarvik::fexact
