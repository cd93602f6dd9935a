#include "fisher_exact/problem.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fisher_exact/deviance_form.hpp"
#include "fisher_exact/margins.hpp"
#include "frame/messages.hpp"

namespace tarvik::fexact {

namespace {

// Whether a square table is walked with its rows and columns exchanged: the
// p-value is the same either way, but the walk is cheaper when the node
// totals are the more even of the two (more of them tie, and more past
// paths meet at a node), which the smaller sum of squares tells.
bool walk_transposed(std::span<const std::int32_t> rows, std::span<const std::int32_t> cols,
                     std::int64_t key_limit) {
  std::int64_t by_rows = 0, by_cols = 0;
  for (std::int32_t t : rows) by_rows += std::int64_t{t} * t;
  for (std::int32_t t : cols) by_cols += std::int64_t{t} * t;
  return by_cols < by_rows && node_keys_fit(cols, key_limit);
}

// The oriented totals, the observed length and the constant of one layout
// of the table (cell (i, j) at i + j x nrow).
void derive(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> cells,
            std::int64_t total, Problem& p) {
  const auto r = static_cast<std::size_t>(std::min(nrow, ncol));
  const auto c = static_cast<std::size_t>(std::max(nrow, ncol));
  std::vector<std::int32_t> rows(c), cols(c);
  oriented_totals(nrow, ncol, cells, nrow, rows, cols);
  rows.resize(r);
  p.rows = std::move(rows);
  p.cols = std::move(cols);
  if (p.mean_cell > 0) {
    // The cells alone.
    double length = 0;
    for (std::int32_t x : cells) length -= p.log_fact[static_cast<std::size_t>(x)];
    p.observed = kTolerance + length;
    p.constant = deviance_constant(p.rows, p.cols, total, p.mean_cell);
    return;
  }
  p.observed = observed_length(nrow, ncol, cells, nrow, p.cols, p.log_fact);
  p.constant = table_constant(p.rows, static_cast<std::int32_t>(total), p.log_fact);
}

}  // namespace

frame::Ending build_problem(const Table& table, const ProblemOptions& options,
                            const frame::Budget& budget, std::span<double> log_fact,
                            Problem& problem) {
  if (table.ncol < 2) return frame::Ending::refused(frame::kStatusInvalid, "%s", frame::msg::kFexactNcol);
  problem.thresholds = options.thresholds;
  problem.fixed_time_limit = options.fixed_time_limit;
  problem.walk_cost_by_reach = options.walk_cost_by_reach;
  problem.key_limit = options.key_limit;
  const auto r = static_cast<std::size_t>(std::min(table.nrow, table.ncol));
  const auto c = static_cast<std::size_t>(std::max(table.nrow, table.ncol));
  std::vector<std::int32_t> rows(c), cols(c);
  oriented_totals(table.nrow, table.ncol, table.cells, table.nrow, rows, cols);
  if (!node_keys_fit(std::span(rows).first(r), options.key_limit)) {
    return frame::Ending::refused(frame::kStatusLimit, "%s", frame::msg::kFexactHashKey);
  }
  const bool deviance = options.log_factorials == LogFactorials::deviance;
  // In the deviance form the fast walk reads cells and column totals (of
  // either orientation where a square table may be walked transposed), and
  // the flow of its bounds one past a cell.
  const std::int32_t widest = options.transpose_square && r == c ? std::max(rows[r - 1], cols[c - 1]) : cols[c - 1];
  const auto entries = static_cast<std::size_t>(deviance ? std::min<std::int64_t>(widest + 1, table.total) : table.total) + 1;
  if (log_fact.size() < entries) {
    const std::uint64_t bytes = entries * sizeof(double);
    if (bytes > budget.memory_ceiling()) return frame::Ending::memory(bytes);
    problem.own_log_fact_.assign(entries, 0);
    log_fact = problem.own_log_fact_;
  }
  log_fact = log_fact.first(entries);
  problem.total = table.total;
  if (deviance) {
    problem.mean_cell = static_cast<double>(table.total) / (static_cast<double>(r) * static_cast<double>(c));
    fill_deviance_log_factorials(log_fact, problem.mean_cell);
  } else {
    fill_log_factorials(log_fact, static_cast<std::int32_t>(table.total));
  }
  problem.log_fact = log_fact;
  derive(table.nrow, table.ncol, table.cells, table.total, problem);
  problem.observed_probability = std::exp(problem.observed - problem.constant);
  if (options.transpose_square && table.nrow == table.ncol &&
      walk_transposed(problem.rows, problem.cols, options.key_limit)) {
    // The network's own terms in the orientation it walks (the observed
    // probability stays the one above).
    const auto n = static_cast<std::size_t>(table.nrow);
    std::vector<std::int32_t> flipped(n * n);
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t i = 0; i < n; ++i) flipped[j + i * n] = table.cells[i + j * n];
    }
    derive(table.nrow, table.ncol, flipped, table.total, problem);
  }
  return {};
}

}  // namespace tarvik::fexact
