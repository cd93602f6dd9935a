#include "fisher_exact/fexact_network.hpp"

#include <algorithm>
#include <cmath>

#include "fisher_exact/error_report.hpp"
#include "fisher_exact/gamma_series.hpp"
#include "fisher_exact/margins.hpp"
#include "fisher_exact/next_daughter.hpp"
#include "fisher_exact/path_bounds.hpp"
#include "fisher_exact/sort_ints.hpp"
#include "fisher_exact/stores.hpp"
#include "frame/call.hpp"
#include "frame/clock.hpp"
#include "frame/messages.hpp"

namespace tarvik::fexact {

namespace {

constexpr double kNoApproximation = -9876.0;
constexpr double kLog2Pi = 1.8378770664093456;
constexpr double kFixedTimeLimit = 7.0;

double seconds_since_start(const double* time_budget) {
  return (static_cast<double>(frame::clock_ticks()) - time_budget[1]) / 1000.0;
}

}  // namespace

void fexact_network(double* time_budget, std::int32_t nrow, std::int32_t ncol,
                    std::span<const std::int32_t> table, std::int32_t ldtabl,
                    const Thresholds& thresholds, double& observed, double& p_value, Workspace& ws) {
  if (ncol < 2) {
    fail(frame::kStatusInvalid, frame::msg::kFexactNcol);
    return;
  }
  Stores stores(ws);
  stores.clear();

  const std::int32_t r = std::min(nrow, ncol), c = std::max(nrow, ncol);
  const auto ur = static_cast<std::size_t>(r), uc = static_cast<std::size_t>(c);
  oriented_totals(nrow, ncol, table, ldtabl, ws.row_totals, ws.col_totals);
  const std::span<const std::int32_t> R = ws.row_totals.first(ur);
  const std::span<const std::int32_t> C = ws.col_totals.first(uc);

  if (!stores.build_radix(R)) return;

  std::int32_t total = 0;
  for (std::int32_t t : C) total += t;
  const std::span<double> L = ws.log_fact;
  fill_log_factorials(L, total);
  auto lf = [&](std::int64_t k) { return L[static_cast<std::size_t>(k)]; };

  // The observed path length, with the tolerance in it, and the constant of
  // every table's probability exp(P - D).
  const double O = observed_length(nrow, ncol, table, ldtabl, C, L);
  const double D = table_constant(R, total, L);
  observed = std::exp(O - D);
  p_value = 0;

  stores.set_up_root();
  const PathScratch scratch{ws.int_scratch, ws.real_scratch, c, ws.levels};
  const std::span<std::int32_t> T = ws.row_totals.first(ur);
  const std::span<std::int32_t> d = ws.daughter.first(ur);
  const std::span<std::int32_t> e = ws.remaining.first(ur);
  const bool may_approximate = thresholds.expected > 0;

  std::int32_t last = ws.ldkey + 1;
  std::int32_t slot = 1;
  bool have_node = true;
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
        double elapsed = 0;
        if (frame::TimeBudget(time_budget).exceeded(&elapsed)) {
          frame::set_status(frame::kStatusTime, frame::msg::kTimeExceeded, elapsed);
          print_status();
          return;
        }
        for (std::size_t i = 0; i < ur; ++i) e[i] = T[i] - d[i];
        std::int32_t f = 1;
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
        const double w = lf(n) - placed;
        double left = 0;
        for (std::int32_t i = f; i <= r; ++i) left += lf(e[static_cast<std::size_t>(i - 1)]);
        const double z = lf(M) - left - D + w;

        std::int32_t key = 0;
        std::int32_t entry = 0;
        double lo = 0, hi = 0, X = 0;
        bool approx = false;
        if (k > 2) {
          key = stores.encode(e);
          entry = stores.bound_entry(key);
          if (entry < 0) return;
          const double base = O - S - w;
          if (seconds_since_start(time_budget) > kFixedTimeLimit) {
            fail(frame::kStatusTime, frame::msg::kFexactTimeExceeded);
            return;
          }
          const auto at = static_cast<std::size_t>(entry);
          if (ws.bound_long[at] > 0) {
            const std::span<const std::int32_t> sub_rows = e.subspan(static_cast<std::size_t>(f - 1));
            ws.bound_long[at] = f3xact(sub_rows, open_cols, M, L, scratch);
            if (ws.bound_long[at] > 0) {
              fail(frame::kStatusWorkspace, frame::msg::kFexactLongestPath);
              return;
            }
            ws.bound_short[at] = shortest_path(sub_rows, open_cols, S, L, scratch);
            if (frame::status_code() != 0) return;
            if (ws.bound_short[at] > 0) {
              fail(frame::kStatusWorkspace, frame::msg::kFexactShortestPath);
              return;
            }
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
          lo = base - ws.bound_long[at];
          hi = base - ws.bound_short[at];
          approx = ws.bound_chi[at] != kNoApproximation;
          if (approx) X = ws.bound_chi[at];
        } else {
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
              double y = ((p + z) * 2 + X) * 0.5;
              if (!(y > 0)) y = 0;
              const double a = (r2 - 1) * (k - 2) * 0.5;
              p_value += std::exp(p + z) * q * (1 - gamma_series(y, a));
            } else {
              stores.store_past_path(p + w, key, q, fresh);
              if (frame::status_code() > 0) return;
              fresh = false;
            }
          }
        }
      } while (next_daughter(T, d, cursor));
    }
    --k;
    stores.end_stage();
    last = 0;
    if (k >= 2) have_node = stores.next_node(last, T, slot);
  }
}

}  // namespace tarvik::fexact
