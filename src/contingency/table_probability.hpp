// The probability of an r x c table given its margins under independence
// (the multivariate hypergeometric probability), as the exponential of a sum
// of log-factorials.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tarvik::contingency {

// The probability of the tables of fixed margins, for evaluating many tables:
// the margins' share of the sum and the log-factorials up to N are formed
// once. The value is the same, bit for bit, as table_probability's.
class TableProbability {
 public:
  TableProbability(std::span<const std::int32_t> row_totals,
                   std::span<const std::int32_t> column_totals);

  // cells: r * c counts, row by row.
  double operator()(std::span<const std::int32_t> cells) const;

 private:
  double log_factorial(std::int32_t k) const;

  std::vector<double> log_factorials_;  // ln k! for k = 0 .. N
  double margins_ = 0;                  // sum of ln r_i!, then of ln c_j!
  double log_n_ = 0;                    // ln N!
};

// The logarithm of a table's probability given its margins, accurate at any
// total: Loader's saddle-point form, sum over the cells of
// -(deviance(n_ij, r_i c_j / N) + ln n_ij! - (n_ij ln n_ij - n_ij)) plus
// the margins' own terms, each small, where a sum of log-factorials would
// cancel terms of size N ln N.
class LogTableProbability {
 public:
  LogTableProbability(std::span<const std::int32_t> row_totals,
                      std::span<const std::int32_t> column_totals);

  // cells: r * c counts, row by row, with these margins.
  double operator()(std::span<const std::int32_t> cells) const;

 private:
  std::vector<double> expected_;  // r_i c_j / N, row by row
  std::vector<double> small_;     // ln k! - (k ln k - k) for small k
  double margins_ = 0;
};

// exp(sum ln r_i! + sum ln c_j! - sum ln n_ij! - ln N!), accumulated in that
// order from 0, with N the sum of the row totals and every ln k! taken as
// log_gamma(k + 1).
double table_probability(std::span<const std::int32_t> cells,
                         std::span<const std::int32_t> row_totals,
                         std::span<const std::int32_t> column_totals);

}  // namespace tarvik::contingency
