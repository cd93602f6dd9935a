// Fisher's problem as both networks walk it, built once from a checked table:
// the margins in the network's orientation, ln k!, the observed path length
// with the tolerance in it, and what the face that asks wants different (the
// source of ln k!, the fixed 7 s check, the widest node key).
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "fisher_exact/stores.hpp"
#include "fisher_exact/workspace.hpp"
#include "frame/budget.hpp"

namespace tarvik::fexact {

struct Thresholds {
  double expected = 0;    // a cell is large when its expected count reaches this; <= 0: exact
  double percent = 0;     // share of large cells, in percent, that a sub-table needs
  double minimum = 0;     // the smallest expected count must exceed this
};

enum class LogFactorials : std::uint8_t {
  // The family's own table: logarithms of odd arguments only, ln (2m)! by
  // ln (2m - 1)! + ln 2 + ln m! - ln (m - 1)!. It drifts (about 2e-7 at
  // N = 8e4), which the legacy results keep.
  recurrence,
  // The deviance form, for the fast walk: L[k] = ln k! - k ln m + m with m
  // the mean cell N / (r c), which is Loader's deviance of k from m plus its
  // Stirling terms (every entry above 0; L[0] = m). The arcs then carry their
  // cells alone (the column totals' terms, alike for every path, go into the
  // constant, anchored at the observed table's saddle-point probability), so
  // a path length is a sum of deviances: small where the cells are near m,
  // and never larger than about N ln(r c). Entries are filled only as far
  // as the column totals (no cell passes them).
  deviance,
};

// A checked table: nrow x ncol counts column by column (cell (i, j) at
// i + j x nrow), none negative, total at least 1.
struct Table {
  std::int32_t nrow = 0, ncol = 0;
  std::span<const std::int32_t> cells;
  std::int64_t total = 0;
};

struct ProblemOptions {
  LogFactorials log_factorials = LogFactorials::recurrence;
  bool fixed_time_limit = true;  // the 7 s check at stages above 2
  std::int64_t key_limit = std::numeric_limits<std::int32_t>::max();  // the largest node key
  bool transpose_square = false;  // walk a square table transposed where that is cheaper
  // Cost a daughter's one-query two-row walk by the states it reaches, not
  // by its whole lattice (the legacy entries keep the latter: the bounds
  // they choose by it shape their answers' last bits).
  bool walk_cost_by_reach = false;
  Thresholds thresholds;          // the reference walk's chi-square approximation
};

class Problem {
 public:
  Problem() = default;
  Problem(const Problem&) = delete;
  Problem& operator=(const Problem&) = delete;
  Problem(Problem&&) = default;
  Problem& operator=(Problem&&) = default;

  std::vector<std::int32_t> rows;  // the r = min(nrow, ncol) row totals, ascending
  std::vector<std::int32_t> cols;  // the c = max(nrow, ncol) column totals, ascending
  std::span<const double> log_fact;  // as options.log_factorials says: k = 0..N, or (deviance) past the column totals
  std::int64_t total = 0;
  // The deviance form's m (L[0]); 0 for ln k! itself, whose arcs carry the
  // column totals' terms.
  double mean_cell = 0;
  double observed = 0;   // the observed path length, tolerance included
  double constant = 0;   // a table of path length P has probability exp(P - D)
  double observed_probability = 0;  // exp(O - D) as the caller's table has it
  double tolerance = kTolerance;
  Thresholds thresholds;
  bool fixed_time_limit = true;
  bool walk_cost_by_reach = false;
  std::int64_t key_limit = std::numeric_limits<std::int32_t>::max();
  Workspace* stores = nullptr;  // the reference walk's stores, carved from its block

 private:
  friend frame::Ending build_problem(const Table&, const ProblemOptions&, const frame::Budget&,
                                     std::span<double>, Problem&);
  std::vector<double> own_log_fact_;
};

// How a network ended, and the p-value it reached: the whole sum, or as far
// as it got when it stopped.
struct Outcome {
  frame::Ending ending;
  double p_value = 0;
};

// Builds the problem of a checked table: refused with status 1 when ncol is
// below 2, with status 8 when a node key could pass options.key_limit; the
// memory ceiling when ln k! would pass the budget's. ln k! goes into
// `log_fact` when that holds total + 1 entries (the reference's block), else
// into storage of the problem's own.
frame::Ending build_problem(const Table& table, const ProblemOptions& options,
                            const frame::Budget& budget, std::span<double> log_fact,
                            Problem& problem);

}  // namespace tarvik::fexact
