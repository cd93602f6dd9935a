// The Brown-Mood median test for k groups: the counts above the grand median,
// the exact conditional (multivariate hypergeometric) tail of their statistic,
// and the chi-square of the 2 x k table for the Monte Carlo test.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "frame/budget.hpp"
#include "kernel/generators.hpp"

namespace tarvik::median_test {

// Element 2 of the time budget: exactly 1 counts the observations at or above
// the median, anything else those strictly above it.
inline bool counts_at_median(const double* time_budget) { return time_budget[2] == 1.0; }

inline bool is_counted(double value, double median, bool at_or_above) {
  return at_or_above ? value >= median : value > median;
}

// How the mean of the two middle values is formed: as their sum halved, or,
// where that sum passes the double range, as the sum of their halves.
enum class Midpoint { sum_halved, finite };

// The median of the values in the library's ascending order (NaN last): the
// middle value, or the mean of the two middle values. NaN for no values.
double grand_median(std::span<const double> values, Midpoint midpoint = Midpoint::sum_halved);

// Per group, the number of its observations above (or at or above) the
// median. The data hold the groups one after another.
std::vector<std::int64_t> counts_above(std::span<const double> data,
                                       std::span<const std::int32_t> sizes, double median,
                                       bool at_or_above);

// The statistic by which the exact test orders the count vectors a with sum
// c over groups of sizes n and N observations, and so where its tolerance
// applies. Both order the vectors alike.
enum class Ordering {
  // The legacy entry's T = ((N - 1) N) / ((N - c) c) sum_j ((a_j - c n_j) / N)^2 / n_j.
  // T is about N, what tells vectors apart shrinks as 1 / N^2: its
  // tolerance ties vectors that differ, in unequal groups from a few dozen
  // observations, in any past a few thousand.
  brown_mood_t,
  // The chi-square of the 2 x k table,
  // N^2 / (c (N - c)) sum_j (a_j - c n_j / N)^2 / n_j.
  chi_square,
};

// The statistic of a: factor times the sum of the group terms in group
// order. An empty group contributes 0; with c = 0 or c = N (a single
// possible vector) the statistic is 0.
double mb_statistic(std::span<const std::int64_t> a, std::span<const std::int32_t> n,
                    std::int64_t c, std::int64_t total,
                    Ordering ordering = Ordering::brown_mood_t);

// Its parts: group j's term (0 for an empty group), ((a - c n) / N)^2 / n
// or ((N a - c n) / N)^2 / n, and the factor of their sum.
double statistic_term(std::int64_t a, std::int32_t n, std::int64_t c, std::int64_t total,
                      Ordering ordering);
double statistic_factor(std::int64_t c, std::int64_t total, Ordering ordering);

// C(n, a) = exp(ln n! - ln a! - ln (n - a)!) from the library's log-gamma.
double binomial_weight(double n, double a);

// Pearson's chi-square of the 2 x k table of the counts above and the rest
// of every group. A cell whose expected count is 0 (an empty group or an
// empty row) has an observed count of 0 too and contributes 0.
double table_chisq(std::span<const std::int64_t> above, std::span<const std::int32_t> sizes);

// The same sum, calling stop(groups) every kChisqStride groups with the
// groups passed since; a true return abandons it (NaN).
inline constexpr std::size_t kChisqStride = 4096;
template <class Stop>
double table_chisq(std::span<const std::int64_t> above, std::span<const std::int32_t> sizes,
                   Stop&& stop) {
  const std::size_t k = sizes.size();
  std::int64_t total = 0, row_above = 0, row_rest = 0;
  for (std::size_t j = 0; j < k; ++j) {
    if (j % kChisqStride == kChisqStride - 1 && stop(kChisqStride)) return NAN;
    total += sizes[j];
    row_above += above[j];
    row_rest += sizes[j] - above[j];
  }
  double sum = 0;
  for (const bool is_above : {true, false}) {
    const std::int64_t row_total = is_above ? row_above : row_rest;
    for (std::size_t j = 0; j < k; ++j) {
      if (j % kChisqStride == kChisqStride - 1 && stop(kChisqStride)) return NAN;
      const double share = static_cast<double>(row_total) * static_cast<double>(sizes[j]);
      if (share == 0) continue;  // expected and observed are both 0
      const double expected = share / static_cast<double>(total);
      const double observed = static_cast<double>(is_above ? above[j] : sizes[j] - above[j]);
      sum += (observed - expected) * (observed - expected) / expected;
    }
  }
  return sum;
}

// The chi-square of one arrangement of the data, dealt to the groups in order.
double mb_table_chisq(std::span<const double> data, std::span<const std::int32_t> sizes,
                      double median, bool at_or_above);

// The Monte Carlo test: `draws` random permutations of the data, dealt back to
// the groups in their sizes; counts in `total` the draws made and in
// `extreme` those whose chi-square reaches `observed` (within the library's
// tolerance). A permutation keeps the values, hence the median, so each draw
// only deals the observations' above/below labels again. The clock is read
// before every draw; past the limit the run ends on the time limit.
frame::Ending mb_monte_carlo(std::span<const double> data, std::span<const std::int32_t> sizes,
                             double median, bool at_or_above, double observed,
                             std::int64_t draws, kernel::Generators& generators,
                             const frame::Budget& budget, double& total, double& extreme);

}  // namespace tarvik::median_test
