/*
 * Turns the margins and cells of a table into its probability in two ways. Each class forms in its
 * constructor what depends on the margins alone, and its const call operator then makes one pass
 * over the cells, so an object serves many tables. The first subtracts log-factorials and
 * exponentiates at the end; the second sums deviance terms and stays in logarithms. The free
 * function builds the first for a single table.
 */
#include "contingency/table_probability.hpp"

#include <cmath>

#include "contingency/limits.hpp"
#include "contingency/refusal.hpp"
#include "kernel/log_gamma.hpp"
#include "kernel/saddle_point.hpp"

namespace tarvik::contingency {

TableProbability::TableProbability(std::span<const std::int32_t> row_totals,
                                   std::span<const std::int32_t> column_totals) {
  const std::int64_t n = sum_of(row_totals);
  // The table covers the counts of a consistent table; anything else (only
  // possible through a direct call) falls back to log_gamma itself.
  if (n >= 0 && n <= kFisherElementLimit) {
    log_factorials_.resize(static_cast<std::size_t>(n) + 1);
    for (std::int64_t k = 0; k <= n; ++k) {
      log_factorials_[static_cast<std::size_t>(k)] = kernel::log_factorial(static_cast<double>(k));
    }
  }
  for (std::int32_t r : row_totals) margins_ += log_factorial(r);
  for (std::int32_t c : column_totals) margins_ += log_factorial(c);
  log_n_ = kernel::log_factorial(static_cast<double>(n));
}

double TableProbability::log_factorial(std::int32_t k) const {
  if (k >= 0 && static_cast<std::size_t>(k) < log_factorials_.size()) {
    return log_factorials_[static_cast<std::size_t>(k)];
  }
  return kernel::log_factorial(static_cast<double>(k));
}

double TableProbability::operator()(std::span<const std::int32_t> cells) const {
  double sum = margins_;
  for (std::int32_t cell : cells) sum -= log_factorial(cell);
  // Rows {1, 1} and columns {1, 1} with cells 1, 0, 0, 1: margins and cells give 0, and ln 2!
  // leaves exp(-ln 2) = 1/2.
  sum -= log_n_;
  return std::exp(sum);
}

namespace {

constexpr double kHalfLog2Pi = 0.91893853320467274178;  // ln(2 pi) / 2
constexpr std::size_t kSmallCounts = 256;

// ln k! - (k ln k - k), 0 at k = 0.
double beyond_stirling(double k) {
  // The test on k keeps log(0), minus infinity, out of the sums.
  return k > 0 ? kernel::stirling_error(k) + kHalfLog2Pi + 0.5 * std::log(k) : 0.0;
}

}  // namespace

LogTableProbability::LogTableProbability(std::span<const std::int32_t> row_totals,
                                         std::span<const std::int32_t> column_totals) {
  double n = 0;
  for (std::int32_t r : row_totals) n += r;
  // N! divides the probability, so its term enters with a minus, the row and column terms with a
  // plus.
  margins_ = -beyond_stirling(n);
  for (std::int32_t r : row_totals) margins_ += beyond_stirling(r);
  for (std::int32_t c : column_totals) margins_ += beyond_stirling(c);
  expected_.reserve(row_totals.size() * column_totals.size());
  for (std::int32_t r : row_totals) {
    // The cast makes the product a double one: 100000 * 100000 would overflow 32 bits.
    for (std::int32_t c : column_totals) expected_.push_back(static_cast<double>(r) * c / n);
  }
  for (std::size_t k = 0; k < kSmallCounts; ++k) small_.push_back(beyond_stirling(static_cast<double>(k)));
}

double LogTableProbability::operator()(std::span<const std::int32_t> cells) const {
  double sum = margins_;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const auto x = static_cast<std::size_t>(cells[k]);
    // Counts 0 to 255 index small_ directly; larger ones go through the function that filled it,
    // so both paths agree.
    const double own = x < small_.size() ? small_[x] : beyond_stirling(static_cast<double>(x));
    sum -= kernel::deviance(static_cast<double>(x), expected_[k]) + own;
  }
  return sum;
}

double table_probability(std::span<const std::int32_t> cells,
                         std::span<const std::int32_t> row_totals,
                         std::span<const std::int32_t> column_totals) {
  return TableProbability(row_totals, column_totals)(cells);
}

}  // namespace tarvik::contingency
