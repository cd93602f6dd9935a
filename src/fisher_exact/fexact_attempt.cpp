#include "fisher_exact/fexact_attempt.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include "fisher_exact/error_report.hpp"
#include "fisher_exact/fast_network.hpp"
#include "fisher_exact/margins.hpp"
#include "fisher_exact/stores.hpp"
#include "fisher_exact/workspace.hpp"
#include "frame/call.hpp"
#include "frame/memory.hpp"
#include "frame/messages.hpp"

namespace tarvik::fexact {

namespace {

// A zero-filled block of 4-byte units (at most the largest 32-bit count),
// released on every way out.
class Block {
 public:
  explicit Block(std::int64_t units) {
    if (units < 0 || units > std::numeric_limits<std::int32_t>::max()) return;
    allocated_ = true;
    if (units == 0) return;  // a block of no units holds nothing
    data_ = std::calloc(static_cast<std::size_t>(units / 2), 8);
    allocated_ = data_ != nullptr;
  }
  ~Block() { std::free(data_); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  bool allocated() const { return allocated_; }
  void* data() const { return data_; }

 private:
  void* data_ = nullptr;
  bool allocated_ = false;
};

// The checks of the table that both methods make after the block: the
// total, or nothing after a failure (status set and printed).
std::optional<std::int64_t> checked_total(std::int32_t nrow, std::int32_t ncol,
                                          std::span<const std::int32_t> table, std::int32_t ldtabl) {
  if (nrow > ldtabl) {
    fail(frame::kStatusLimit, frame::msg::kFexactLdtabl);
    return std::nullopt;
  }
  std::int64_t total = 0;
  // A table of no cells may still claim 2^31 - 1 rows (or columns): nothing
  // to walk through.
  const std::int32_t rows = ncol > 0 ? nrow : 0;
  for (std::int32_t i = 0; i < rows; ++i) {
    for (std::int32_t j = 0; j < ncol; ++j) {
      const std::int32_t count =
          table[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(nrow)];
      if (count < 0) {
        fail(frame::kStatusInvalid, frame::msg::kFexactNegative);
        return std::nullopt;
      }
      total += count;
    }
  }
  if (total == 0) {
    fail(frame::kStatusInvalid, frame::msg::kFexactAllZero);
    return std::nullopt;
  }
  // ln k! up to the total must fit a block of 32-bit size, and every total
  // the network forms must fit 32 bits.
  if (total > frame::msg::kFexactTotalLimit) {
    frame::set_status(frame::kStatusLimit, frame::msg::kFexactTotalExceeds, static_cast<long long>(total),
                      frame::msg::kFexactTotalLimit);
    print_status();
    return std::nullopt;
  }
  return total;
}

void report_memory_ceiling(std::uint64_t needed_bytes) {
  frame::set_status(frame::kStatusLimit, frame::msg::kMemoryCeilingExceeded,
                    static_cast<unsigned long long>(needed_bytes >> 20),
                    static_cast<unsigned long long>(frame::kWorkingMemoryCeiling >> 20));
  print_status();
}

// Whether a square table is walked with its rows and columns exchanged: the
// p-value is the same either way, but the walk is cheaper when the node
// totals are the more even of the two (more of them tie, and more past
// paths meet at a node), which the smaller sum of squares tells.
bool walk_transposed(std::span<const std::int32_t> rows, std::span<const std::int32_t> cols) {
  std::int64_t by_rows = 0, by_cols = 0;
  for (std::int32_t t : rows) by_rows += std::int64_t{t} * t;
  for (std::int32_t t : cols) by_cols += std::int64_t{t} * t;
  return by_cols < by_rows && node_keys_fit(cols);
}

}  // namespace

Method method_for(const Thresholds& thresholds, std::int32_t nrow, std::int32_t ncol) {
  return thresholds.expected > 0 && std::max(nrow, ncol) > 2 ? Method::reference : Method::fast;
}

int fexact_attempt(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> table,
                   std::int32_t ldtabl, const Thresholds& thresholds, double& observed,
                   double& p_value, std::int64_t units, double* time_budget,
                   std::int32_t multiplier) {
  units = 2 * (units / 2);
  const Block block(units);
  if (!block.allocated()) {
    fail(frame::kStatusLimit, frame::msg::kFexactMemory);
    return 1;
  }
  const std::optional<std::int64_t> total = checked_total(nrow, ncol, table, ldtabl);
  if (!total) return 1;
  Workspace ws;
  if (!partition(block.data(), units, nrow, ncol, *total, multiplier, ws)) {
    fail(frame::kStatusWorkspace, frame::msg::kFexactOutOfWorkspace);
    return 1;
  }
  // The second half of the past-path frequencies, which the block's units
  // cannot hold as doubles.
  const Block second(static_cast<std::int64_t>(second_frequency_bytes(ws) / 4));
  if (!second.allocated()) {
    fail(frame::kStatusLimit, frame::msg::kFexactMemory);
    return 1;
  }
  ws.past_freq[1] = {static_cast<double*>(second.data()), static_cast<std::size_t>(ws.ldstp)};
  fexact_network(time_budget, nrow, ncol, table, nrow, thresholds, observed, p_value, ws);
  return 0;
}

int fast_attempt(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> table,
                 std::int32_t ldtabl, double& observed, double& p_value, std::int64_t units,
                 double* time_budget) {
  units = 2 * (units / 2);
  if (units < 0 || units > std::numeric_limits<std::int32_t>::max()) {
    fail(frame::kStatusLimit, frame::msg::kFexactMemory);
    return 1;
  }
  const std::optional<std::int64_t> total = checked_total(nrow, ncol, table, ldtabl);
  if (!total) return 1;
  Workspace sizes;
  if (!partition(nullptr, units, nrow, ncol, *total, kStoreMultiplier, sizes)) {
    fail(frame::kStatusWorkspace, frame::msg::kFexactOutOfWorkspace);
    return 1;
  }
  if (ncol < 2) {
    fail(frame::kStatusInvalid, frame::msg::kFexactNcol);
    return 0;
  }
  const std::int32_t r = std::min(nrow, ncol), c = std::max(nrow, ncol);
  std::vector<std::int32_t> rows(static_cast<std::size_t>(c)), cols(static_cast<std::size_t>(c));
  oriented_totals(nrow, ncol, table, nrow, rows, cols);
  rows.resize(static_cast<std::size_t>(r));
  if (!node_keys_fit(rows)) {
    fail(frame::kStatusLimit, frame::msg::kFexactHashKey);
    return 0;
  }
  const std::uint64_t table_bytes = static_cast<std::uint64_t>(*total + 1) * sizeof(double);
  if (table_bytes > frame::kWorkingMemoryCeiling) {
    report_memory_ceiling(table_bytes);
    return 0;
  }
  std::vector<double> L(static_cast<std::size_t>(*total + 1));
  fill_log_factorials(L, static_cast<std::int32_t>(*total));
  NetworkProblem problem{rows, cols, L, 0, 0};
  problem.observed = observed_length(nrow, ncol, table, nrow, cols, L);
  problem.constant = table_constant(rows, static_cast<std::int32_t>(*total), L);
  observed = std::exp(problem.observed - problem.constant);
  // The network's own terms in the orientation it walks (the observed
  // probability stays the one above).
  std::vector<std::int32_t> flipped, flipped_rows, flipped_cols;
  if (nrow == ncol && walk_transposed(rows, cols)) {
    const auto n = static_cast<std::size_t>(nrow);
    flipped.resize(n * n);
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t i = 0; i < n; ++i) flipped[j + i * n] = table[i + j * n];
    }
    flipped_rows.resize(n);
    flipped_cols.resize(n);
    oriented_totals(nrow, ncol, flipped, nrow, flipped_rows, flipped_cols);
    problem.rows = flipped_rows;
    problem.cols = flipped_cols;
    problem.observed = observed_length(nrow, ncol, flipped, nrow, flipped_cols, L);
    problem.constant = table_constant(flipped_rows, static_cast<std::int32_t>(*total), L);
  }
  p_value = 0;
  const frame::TimeBudget budget(time_budget);
  NetworkClock clock(budget, c > 2);
  const NetworkOutcome outcome = fast_network(problem, clock, p_value);
  if (outcome.end == NetworkEnd::memory_limit) {
    report_memory_ceiling(outcome.needed_bytes);
  } else if (clock.reason() == ClockStop::caller_limit) {
    frame::set_status(frame::kStatusTime, frame::msg::kTimeExceeded, clock.elapsed());
    print_status();
  } else if (clock.reason() == ClockStop::fixed_limit) {
    fail(frame::kStatusTime, frame::msg::kFexactTimeExceeded);
  }
  return 0;
}

int fexact_with_retries(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> table,
                        std::int32_t ldtabl, const Thresholds& thresholds, double& observed,
                        double& p_value, std::int64_t units, double* time_budget, Method method) {
  int result = 0;
  for (int attempt = 1;; ++attempt) {
    frame::clear_status();
    result = method == Method::fast
                 ? fast_attempt(nrow, ncol, table, ldtabl, observed, p_value, units, time_budget)
                 : fexact_attempt(nrow, ncol, table, ldtabl, thresholds, observed, p_value, units, time_budget);
    if (frame::status_code() != frame::kStatusWorkspace) break;
    frame::set_status(frame::kStatusWorkspace, "%s", frame::msg::kFexactInsufficient);
    if (attempt == kMaxAttempts) break;
    units *= 2;
  }
  return result;
}

}  // namespace tarvik::fexact
