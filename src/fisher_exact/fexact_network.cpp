/*
 * Sums the probabilities of all tables no more likely than the observed one by placing one column
 * per stage. A node is a sorted list of row totals still to be filled, and it carries the past
 * paths that lead to it, each a length with a frequency. For each way to place the column, bounds
 * on the rest of the path decide whether a past path is counted whole, dropped, approximated or
 * stored for the next stage. The stores must be cleared, given their radix and their root before
 * the first stage, and end_stage must separate one stage from the next.
 */
#include "fisher_exact/fexact_network.hpp"

#include <algorithm>
#include <cmath>

#include "fisher_exact/gamma_series.hpp"
#include "fisher_exact/margins.hpp"
#include "fisher_exact/next_daughter.hpp"
#include "fisher_exact/path_bounds.hpp"
#include "fisher_exact/sort_ints.hpp"
#include "fisher_exact/stores.hpp"
#include "frame/messages.hpp"

namespace tarvik::fexact {

namespace {

// Tested by exact equality, so it has to be stored as it stands and never computed.
constexpr double kNoApproximation = -9876.0;
constexpr double kLog2Pi = 1.8378770664093456;
constexpr double kFixedTimeLimit = 7.0;

}  // namespace

Outcome fexact_network(const Problem& problem, frame::Budget& budget) {
  Outcome out;
  double& p_value = out.p_value;
  auto refuse = [&](double code, const char* message) {
    out.ending = frame::Ending::refused(code, "%s", message);
    return out;
  };
  // Its stores mark a bound not yet computed by a value above 0 and its
  // searches leave zero cells out: ln k! itself only.
  if (problem.mean_cell > 0) return refuse(frame::kStatusInternal, "The reference network walks ln k! only.");
  Workspace& ws = *problem.stores;
  Stores stores(ws);
  stores.clear();

  const auto ur = problem.rows.size(), uc = problem.cols.size();
  const auto r = static_cast<std::int32_t>(ur), c = static_cast<std::int32_t>(uc);
  std::copy(problem.rows.begin(), problem.rows.end(), ws.row_totals.begin());
  std::copy(problem.cols.begin(), problem.cols.end(), ws.col_totals.begin());
  const std::span<const std::int32_t> C = ws.col_totals.first(uc);
  stores.build_radix(problem.rows);  // the problem has checked the largest key

  const std::span<const double> L = problem.log_fact;
  auto lf = [&](std::int64_t k) { return L[static_cast<std::size_t>(k)]; };
  const double O = problem.observed, D = problem.constant;
  const Thresholds& thresholds = problem.thresholds;

  stores.set_up_root();
  const PathScratch scratch{ws.int_scratch, ws.real_scratch, c, ws.levels};
  const std::span<std::int32_t> T = ws.row_totals.first(ur);
  const std::span<std::int32_t> d = ws.daughter.first(ur);
  const std::span<std::int32_t> e = ws.remaining.first(ur);
  const bool may_approximate = thresholds.expected > 0;

  std::int32_t last = ws.ldkey + 1;
  // The root is the first stage's node and its totals are already in T, so the loop starts with
  // have_node true and calls next_node only afterwards.
  std::int32_t slot = 1;
  bool have_node = true;
  // k counts the columns not yet placed. The loop stops at 2 because the last column has no choice
  // left: its cells are the row totals that remain.
  for (std::int32_t k = c; k >= 2;) {
    const std::int32_t b = c - k + 1;  // 1-based column being placed
    const std::int32_t n = C[static_cast<std::size_t>(b - 1)];
    const std::span<const std::int32_t> open_cols = C.subspan(static_cast<std::size_t>(b));
    std::int32_t M = 0;
    double S = 0;
    for (std::int32_t t : open_cols) {
      M += t;
      S += lf(t);
    }
    for (; have_node; have_node = stores.next_node(last, T, slot)) {
      DaughterCursor cursor;
      if (!first_daughter(T, n, d, cursor)) continue;
      do {
        // Tested for each daughter; an early return keeps the sum reached so far in out.
        if (budget.check()) {
          out.ending = budget.ending();
          return out;
        }
        for (std::size_t i = 0; i < ur; ++i) e[i] = T[i] - d[i];
        std::int32_t f = 1;
        // Sorting lets daughters with the same totals in another order share one key and its
        // bounds. With k = 2 nothing is looked up, and zeros add ln 0! = 0 to the sum, so neither
        // the sort nor the skip is needed.
        if (k > 2) {
          if (r == 2) {
            if (e[0] > e[1]) std::swap(e[0], e[1]);
          } else {
            sort_ints(e);
          }
          while (f <= r && e[static_cast<std::size_t>(f - 1)] == 0) ++f;
        }
        const std::int32_t r2 = r - f + 1;
        double placed = 0;
        for (std::int32_t x : d) placed += lf(x);
        // The length this column adds: for n = 3 placed as (1, 2) it is ln 3! - ln 2! = ln 3.
        const double w = lf(n) - placed;
        double left = 0;
        for (std::int32_t i = f; i <= r; ++i) left += lf(e[static_cast<std::size_t>(i - 1)]);
        // The path terms of all completions of the remaining totals e add up to M! / prod e_i!.
        // Hence exp(p + z) is the probability of every table that starts with past path p and this
        // daughter. With rows (1, 1) and columns (1, 1), D = ln 2 and p = 0, so each of the two
        // daughters gets 1/2.
        const double z = lf(M) - left - D + w;

        std::int32_t key = 0;
        std::int32_t entry = 0;
        double lo = 0, hi = 0, X = 0;
        bool approx = false;
        if (k > 2) {
          key = stores.encode(e);
          entry = stores.bound_entry(key);
          if (entry < 0) return refuse(frame::kStatusWorkspace, frame::msg::kFexactLdkey);
          const double base = O - S - w;
          if (problem.fixed_time_limit && budget.elapsed() > kFixedTimeLimit) {
            return refuse(frame::kStatusTime, frame::msg::kFexactTimeExceeded);
          }
          const auto at = static_cast<std::size_t>(entry);
          // The bounds depend only on the rows and columns left, so one computation serves every
          // node that reaches this key within the stage.
          if (ws.bound_long[at] > 0) {
            const std::span<const std::int32_t> sub_rows = e.subspan(static_cast<std::size_t>(f - 1));
            ws.bound_long[at] = f3xact(sub_rows, open_cols, M, L, scratch);
            if (ws.bound_long[at] > 0) return refuse(frame::kStatusWorkspace, frame::msg::kFexactLongestPath);
            ws.bound_short[at] = shortest_path(sub_rows, open_cols, S, L, scratch);
            if (ws.bound_short[at] > 0) return refuse(frame::kStatusWorkspace, frame::msg::kFexactShortestPath);
            ws.bound_chi[at] = kNoApproximation;
            // A zero column total leaves no ln of a count below it: no
            // approximation (only a negative minimum expected count gets here).
            const std::int64_t first_cells = std::int64_t{sub_rows[0]} * open_cols[0];
            if (may_approximate && open_cols[0] > 0 &&
                static_cast<double>(first_cells) > M * thresholds.minimum) {
              std::int64_t large = 0;
              for (std::int32_t ei : sub_rows) {
                for (std::int32_t cj : open_cols) {
                  if (static_cast<double>(std::int64_t{ei} * cj) >= M * thresholds.expected) ++large;
                }
              }
              // With k = 3, r2 = 2 and percent = 80 there are 4 cells: 3 large ones give 300 < 320
              // and fail, 4 give 400 and pass.
              if (static_cast<double>(large * 100) >= static_cast<double>(std::int64_t{k - 1} * r2) * thresholds.percent) {
                double row_terms = 0, col_terms = 0;
                for (std::int32_t ei : sub_rows) row_terms += lf(ei) - lf(ei - 1);
                for (std::int32_t cj : open_cols) col_terms += lf(cj) - lf(cj - 1);
                const double chi = (k - 2) * row_terms + (r2 - 1) * col_terms +
                                   static_cast<double>((r2 - 1) * (k - 2)) * kLog2Pi -
                                   (lf(M) - lf(M - 1)) * ((k - 1) * r2 - 1);
                ws.bound_chi[at] = -2 * (O - D) - chi;
              }
            }
          }
          // A past path at or below lo stays within O even with the longest completion, so all its
          // tables count. At or above hi even the shortest completion reaches O, and the path is
          // dropped without a branch of its own below.
          lo = base - ws.bound_long[at];
          hi = base - ws.bound_short[at];
          approx = ws.bound_chi[at] != kNoApproximation;
          if (approx) X = ws.bound_chi[at];
        } else {
          // One column left means one completion, so both limits coincide: p <= lo exactly when
          // the full length p + w + ln M! - left is at most O. Nothing is stored in this stage.
          lo = hi = O - z - D;
        }

        bool fresh = true;
        for (std::int32_t path = stores.first_path(slot); path > 0; path = stores.next_path(path)) {
          const double p = stores.path_length(path);
          const double q = stores.path_frequency(path);
          if (p <= lo) {
            p_value += q * std::exp(p + z);
          } else if (p < hi) {
            if (approx) {
              // X holds the part of the statistic that is the same for all paths; 2(p + z) adds
              // the path's own. y and a are half the statistic and half its degrees of freedom. A
              // y clamped to 0 gives a tail of 1, so the whole probability counts.
              double y = ((p + z) * 2 + X) * 0.5;
              if (!(y > 0)) y = 0;
              const double a = (r2 - 1) * (k - 2) * 0.5;
              p_value += std::exp(p + z) * q * (1 - gamma_series(y, a));
            } else {
              // The stored length includes this column. All paths of one daughter go under the
              // same key, and fresh marks the first of them.
              const Stored stored = stores.store_past_path(p + w, key, q, fresh);
              if (stored == Stored::keys_full) return refuse(frame::kStatusWorkspace, frame::msg::kFexactLdkey);
              if (stored == Stored::paths_full) return refuse(frame::kStatusWorkspace, frame::msg::kFexactLdstp);
              fresh = false;
            }
          }
        }
      } while (next_daughter(T, d, cursor));
    }
    --k;
    stores.end_stage();
    // Restarts the listing, so that next_node delivers the first node of the new stage into T and
    // slot.
    last = 0;
    if (k >= 2) have_node = stores.next_node(last, T, slot);
  }
  return out;
}

}  // namespace tarvik::fexact
