/*
 * Labels each observation as counted or not against the grand median and builds test statistics
 * from the per-group totals of those labels. mb_statistic assembles its value from one term per
 * group and a common factor. The Monte Carlo run deals the labels out again at random and compares
 * the table's chi-square with an observed value, which must therefore be that same chi-square and
 * not T. Data are read with one running index, so the group sizes must not sum to more than the
 * data's length.
 */
#include "median_test/median_test.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/log_gamma.hpp"
#include "kernel/ranking.hpp"
#include "kernel/sampling.hpp"
#include "kernel/tolerance.hpp"

namespace tarvik::median_test {
namespace {

// Either case makes (N - c) c zero, the divisor in statistic_factor, so mb_statistic has to return
// before calling it.
bool is_degenerate(std::int64_t c, std::int64_t total) { return c == 0 || c == total; }

}  // namespace

// With the a_j summing to c, both sums of squares expand to sum a_j^2 / n_j plus terms fixed by c
// and N, which is why the two forms rank the vectors alike although their values differ.
double statistic_term(std::int64_t a, std::int32_t n, std::int64_t c, std::int64_t total,
                      Ordering ordering) {
  if (n == 0) return 0;
  double deviation = 0;
  if (ordering == Ordering::brown_mood_t) {
    // Formed in doubles: exact while the counts stay below 2^53, and no
    // product of sizes can overflow.
    deviation = (static_cast<double>(a) - static_cast<double>(c) * n) / static_cast<double>(total);
  } else {
    // N a - c n is exact in 128 bits, so the term keeps its digits where
    // c n / N and a nearly cancel; (N a - c n)^2 would not (its parts are
    // of size (c n)^2).
    __extension__ typedef __int128 Wide;
    // For N = 10, c = 4, n = 5, a = 3 this is 30 - 20 = 10, so the deviation is 1 and the term 1 /
    // 5 = 0.2.
    const Wide exact = static_cast<Wide>(total) * a - static_cast<Wide>(c) * n;
    deviation = static_cast<double>(exact) / static_cast<double>(total);
  }
  return deviation * deviation / static_cast<double>(n);
}

double statistic_factor(std::int64_t c, std::int64_t total, Ordering ordering) {
  const double n = static_cast<double>(total);
  // Multiplied as doubles, since the product of two large 64-bit counts could overflow.
  const double spread = static_cast<double>(total - c) * static_cast<double>(c);
  if (ordering == Ordering::brown_mood_t) return (static_cast<double>(total - 1) * n) / spread;
  return (n * n) / spread;
}

double grand_median(std::span<const double> values, Midpoint midpoint) {
  const std::size_t n = values.size();
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  std::vector<double> copy(values.begin(), values.end());
  const auto middle = copy.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(copy.begin(), middle, copy.end(), kernel::ascending_less);
  if (n % 2 == 1) return *middle;
  // nth_element leaves nothing greater than *middle in front of it, so the lower middle value is
  // the front part's maximum: {4, 1, 3, 2} gives *middle = 3, below = 2 and a median of 2.5.
  const double below = *std::max_element(copy.begin(), middle, kernel::ascending_less);
  const double mean = (below + *middle) * 0.5;
  // Only an overflow of two finite values takes this path; a middle value that is itself infinite
  // keeps the plain mean.
  if (midpoint == Midpoint::finite && std::isinf(mean) && std::isfinite(below) &&
      std::isfinite(*middle)) {
    return below * 0.5 + *middle * 0.5;
  }
  return mean;
}

std::vector<std::int64_t> counts_above(std::span<const double> data,
                                       std::span<const std::int32_t> sizes, double median,
                                       bool at_or_above) {
  std::vector<std::int64_t> counts(sizes.size(), 0);
  std::size_t next = 0;
  for (std::size_t j = 0; j < sizes.size(); ++j) {
    for (std::int32_t i = 0; i < sizes[j]; ++i) {
      // A NaN observation fails both comparisons and is never counted; a NaN median leaves all
      // counts at 0.
      if (is_counted(data[next++], median, at_or_above)) ++counts[j];
    }
  }
  return counts;
}

double mb_statistic(std::span<const std::int64_t> a, std::span<const std::int32_t> n,
                    std::int64_t c, std::int64_t total, Ordering ordering) {
  if (is_degenerate(c, total)) return 0;
  double sum = 0;
  for (std::size_t j = 0; j < a.size(); ++j) sum += statistic_term(a[j], n[j], c, total, ordering);
  return statistic_factor(c, total, ordering) * sum;
}

double binomial_weight(double n, double a) {
  // Logarithms keep the factorials from overflowing, at the price of rounding: C(5, 2) comes out
  // as 10 only to within it.
  return std::exp(kernel::log_gamma(n + 1) - kernel::log_gamma(a + 1) -
                  kernel::log_gamma(n - a + 1));
}

double table_chisq(std::span<const std::int64_t> above, std::span<const std::int32_t> sizes) {
  return table_chisq(above, sizes, [](std::size_t) { return false; });
}

double mb_table_chisq(std::span<const double> data, std::span<const std::int32_t> sizes,
                      double median, bool at_or_above) {
  return table_chisq(counts_above(data, sizes, median, at_or_above), sizes);
}

frame::Ending mb_monte_carlo(std::span<const double> data, std::span<const std::int32_t> sizes,
                             double median, bool at_or_above, double observed,
                             std::int64_t draws, kernel::Generators& generators,
                             const frame::Budget& budget, double& total, double& extreme) {
  // Lowered by the tolerance so that a draw equal to the observed table but rounded slightly below
  // it still counts as extreme.
  const double threshold = observed - kernel::statistic_tolerance();
  const std::size_t n = data.size();
  std::vector<unsigned char> counted(n);
  for (std::size_t i = 0; i < n; ++i) counted[i] = is_counted(data[i], median, at_or_above);
  std::vector<std::int32_t> permutation(n);
  std::vector<std::int64_t> above(sizes.size());
  kernel::PermutationScratch scratch;
  for (std::int64_t draw = 0; draw < draws; ++draw) {
    double elapsed = 0;
    // Leaving before the draw is made keeps total and extreme in step. Both are added to and not
    // reset here, so the caller sets their starting values.
    if (budget.exceeded(&elapsed)) return frame::Ending::time_limit(elapsed);
    kernel::random_permutation(generators, static_cast<std::int32_t>(n), permutation, scratch);
    total += 1;
    std::size_t next = 0;
    for (std::size_t j = 0; j < sizes.size(); ++j) {
      std::int64_t count = 0;
      for (std::int32_t i = 0; i < sizes[j]; ++i) {
        count += counted[static_cast<std::size_t>(permutation[next++])];
      }
      above[j] = count;
    }
    if (table_chisq(above, sizes) >= threshold) extreme += 1;
  }
  return {};
}

}  // namespace tarvik::median_test
