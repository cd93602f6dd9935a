// The Brown-Mood median test for k groups: the counts above the grand median,
// the exact conditional (multivariate hypergeometric) tail of their statistic,
// and the chi-square of the 2 x k table for the Monte Carlo test.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frame/call.hpp"
#include "kernel/generators.hpp"

namespace tarvik::median_test {

// Element 2 of the time budget: exactly 1 counts the observations at or above
// the median, anything else those strictly above it.
inline bool counts_at_median(const double* time_budget) { return time_budget[2] == 1.0; }

inline bool is_counted(double value, double median, bool at_or_above) {
  return at_or_above ? value >= median : value > median;
}

// The median of the values in the library's ascending order (NaN last): the
// middle value, or the mean of the two middle values. NaN for no values.
double grand_median(std::span<const double> values);

// Per group, the number of its observations above (or at or above) the
// median. The data hold the groups one after another.
std::vector<std::int64_t> counts_above(std::span<const double> data,
                                       std::span<const std::int32_t> sizes, double median,
                                       bool at_or_above);

// The statistic of a count vector a with sum c over groups of sizes n and
// N observations:
//   ((N - 1) N) / ((N - c) c) * sum_j ((a_j - c n_j) / N)^2 / n_j.
// An empty group contributes 0; with c = 0 or c = N (a single possible
// vector) the statistic is 0.
double mb_statistic(std::span<const std::int64_t> a, std::span<const std::int32_t> n,
                    std::int64_t c, std::int64_t total);

// Its parts: group j's term ((a - c n) / N)^2 / n (0 for an empty group),
// and the factor ((N - 1) N) / ((N - c) c) of their sum.
double statistic_term(std::int64_t a, std::int32_t n, std::int64_t c, std::int64_t total);
double statistic_factor(std::int64_t c, std::int64_t total);

// C(n, a) = exp(ln n! - ln a! - ln (n - a)!) from the library's log-gamma.
double binomial_weight(double n, double a);

// Pearson's chi-square of the 2 x k table of the counts above and the rest
// of every group. A cell whose expected count is 0 (an empty group or an
// empty row) has an observed count of 0 too and contributes 0.
double table_chisq(std::span<const std::int64_t> above, std::span<const std::int32_t> sizes);

// The chi-square of one arrangement of the data, dealt to the groups in order.
double mb_table_chisq(std::span<const double> data, std::span<const std::int32_t> sizes,
                      double median, bool at_or_above);

// The Monte Carlo test: `draws` random permutations of the data, dealt back to
// the groups in their sizes; counts in `total` the draws made and in
// `extreme` those whose chi-square reaches `observed` (within the library's
// tolerance). A permutation keeps the values, hence the median, so each draw
// only deals the observations' above/below labels again. Returns false, with
// the elapsed seconds, when the budget ran out before a draw.
bool mb_monte_carlo(std::span<const double> data, std::span<const std::int32_t> sizes,
                    double median, bool at_or_above, double observed, std::int64_t draws,
                    kernel::Generators& generators, const frame::TimeBudget& budget,
                    double& total, double& extreme, double& elapsed);

}  // namespace tarvik::median_test
