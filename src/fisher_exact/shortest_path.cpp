#include <algorithm>
#include <cstdlib>
#include <limits>

#include "fisher_exact/path_bounds.hpp"
#include "fisher_exact/stores.hpp"

namespace tarvik::fexact {

namespace {

double sum_log_fact(std::span<const std::int32_t> totals, std::span<const double> log_fact, double zero) {
  double s = 0;
  for (std::int32_t t : totals) s += log_fact[static_cast<std::size_t>(t)] - zero;
  return s;
}

// out = list without the element at `position`.
void remove_at(std::span<const std::int32_t> list, std::size_t position, std::span<std::int32_t> out) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i != position) out[k++] = list[i];
  }
}

}  // namespace

double shortest_path(std::span<const std::int32_t> rows, std::span<const std::int32_t> cols,
                     double s, std::span<const double> log_fact, const PathScratch& scratch,
                     double zero) {
  const std::size_t m = rows.size(), n = cols.size();
  if (m == 0 || n == 0) return 0.0;
  if (m == 1) return -sum_log_fact(cols, log_fact, zero);
  if (n == 1) return -sum_log_fact(rows, log_fact, zero);
  auto L = [&](std::int64_t k) { return log_fact[static_cast<std::size_t>(k)] - zero; };
  // (A shortcut for ln k! itself, which rises with k; a table of the
  // deviance form falls below its mean cell, so the search below decides.)
  if (m * n == 4 && zero == 0) return -(L(cols[1]) + L(rows[1]) + L(std::abs(std::int64_t{cols[1]} - rows[1])));

  // Search levels, each with its own lists (descending), as an explicit stack.
  const auto levels = static_cast<std::size_t>(scratch.levels);
  const auto width = static_cast<std::size_t>(scratch.width);
  const std::span<std::int32_t> nrows = scratch.ints.subspan(0, levels);
  const std::span<std::int32_t> ncols = scratch.ints.subspan(levels, levels);
  const std::span<std::int32_t> pos = scratch.ints.subspan(2 * levels, levels);
  const std::span<std::int32_t> last = scratch.ints.subspan(3 * levels, levels);
  const std::span<std::int32_t> over_rows = scratch.ints.subspan(4 * levels, levels);
  const std::span<std::int32_t> row_lists = scratch.ints.subspan(5 * levels, levels * width);
  const std::span<std::int32_t> col_lists = scratch.ints.subspan(5 * levels + levels * width, levels * width);
  const std::span<double> y = scratch.reals.subspan(0, levels);
  auto row_list = [&](std::size_t lev) { return row_lists.subspan(lev * width, width); };
  auto col_list = [&](std::size_t lev) { return col_lists.subspan(lev * width, width); };

  // Which list the level branches over, and its last position.
  auto choose = [&](std::size_t lev) {
    const std::int32_t r1 = row_list(lev)[0], c1 = col_list(lev)[0];
    const std::int32_t mr = nrows[lev], nc = ncols[lev];
    bool rows_branch;
    std::int32_t end;
    if (r1 > c1) {
      rows_branch = mr < nc;
      end = rows_branch ? mr : nc - 1;
    } else if (r1 < c1) {
      rows_branch = mr <= nc;
      end = rows_branch ? mr - 1 : nc;
    } else {
      rows_branch = mr <= nc;
      end = rows_branch ? mr - 1 : nc - 1;
    }
    over_rows[lev] = rows_branch ? 1 : 0;
    last[lev] = end;
    pos[lev] = 1;
  };

  std::reverse_copy(rows.begin(), rows.end(), row_list(0).begin());
  std::reverse_copy(cols.begin(), cols.end(), col_list(0).begin());
  nrows[0] = static_cast<std::int32_t>(m);
  ncols[0] = static_cast<std::int32_t>(n);
  y[0] = 0;
  // No sum yet (the legacy ln k! are never below 0, so its first leaf takes
  // over as it did from 0; those of the deviance form, read less their value at 0, can be).
  double best = -std::numeric_limits<double>::infinity();
  std::size_t lev = 0;
  choose(0);
  for (;;) {
    // Place one cell at this level's position.
    const auto mr = static_cast<std::size_t>(nrows[lev]), nc = static_cast<std::size_t>(ncols[lev]);
    const std::span<const std::int32_t> rl = row_list(lev).first(mr), cl = col_list(lev).first(nc);
    const std::size_t at = static_cast<std::size_t>(pos[lev] - 1);
    const std::size_t ri = over_rows[lev] ? at : 0, ci = over_rows[lev] ? 0 : at;
    const std::int32_t g = rl[ri], h = cl[ci];
    double yy = y[lev] + L(std::min(g, h));
    const std::span<std::int32_t> next_rows = row_list(lev + 1), next_cols = col_list(lev + 1);
    std::size_t mr2 = mr, nc2 = nc;
    if (g == h) {
      remove_at(rl, ri, next_rows);
      remove_at(cl, ci, next_cols);
      --mr2;
      --nc2;
    } else if (g > h) {
      remove_at(cl, ci, next_cols);
      reduce_sorted(rl, g - h, ri, next_rows);
      --nc2;
    } else {
      remove_at(rl, ri, next_rows);
      reduce_sorted(cl, h - g, ci, next_cols);
      --mr2;
    }
    bool leaf = true;
    if (mr2 == 1) {
      for (std::size_t j = 0; j < nc2; ++j) yy += L(next_cols[j]);
    } else if (nc2 == 1) {
      for (std::size_t i = 0; i < mr2; ++i) yy += L(next_rows[i]);
    } else {
      leaf = false;
    }
    if (!leaf) {
      ++lev;
      nrows[lev] = static_cast<std::int32_t>(mr2);
      ncols[lev] = static_cast<std::int32_t>(nc2);
      y[lev] = yy;
      choose(lev);
      continue;
    }
    if (yy > best) {
      best = yy;
      if (s - best <= kTolerance) return -s;
    }
    // The next position whose total differs from the one before it, here or
    // at a level above.
    for (;;) {
      const std::span<const std::int32_t> list = over_rows[lev] ? row_list(lev) : col_list(lev);
      std::int32_t np = pos[lev] + 1;
      while (np <= last[lev] && !(list[static_cast<std::size_t>(np - 1)] < list[static_cast<std::size_t>(np - 2)])) {
        ++np;
      }
      if (np <= last[lev]) {
        pos[lev] = np;
        break;
      }
      if (lev == 0) {
        const double d = s - best;
        return d - best <= kTolerance ? -s : d - s;
      }
      --lev;
    }
  }
}

}  // namespace tarvik::fexact
