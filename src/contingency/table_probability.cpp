#include "contingency/table_probability.hpp"

#include <cmath>

#include "contingency/limits.hpp"
#include "contingency/refusal.hpp"
#include "kernel/log_gamma.hpp"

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
  sum -= log_n_;
  return std::exp(sum);
}

double table_probability(std::span<const std::int32_t> cells,
                         std::span<const std::int32_t> row_totals,
                         std::span<const std::int32_t> column_totals) {
  return TableProbability(row_totals, column_totals)(cells);
}

}  // namespace tarvik::contingency
