/*
 * Ranks two pooled samples, takes the first one's rank sum W and hands the problem to an exact
 * engine that tallies arrangements in each tail. Both rank_sum_problem overloads sum W before
 * sorting, because after the sort the first n1 places no longer belong to the first sample.
 * RankSumTails holds the tolerance-widened thresholds, while pascal_table and binomial_count
 * supply counts of choices.
 */
#include "rank_tests/mann_whitney.hpp"

#include <utility>

#include "kernel/ranking.hpp"
#include "kernel/tolerance.hpp"
#include "rank_tests/mann_whitney_counts.hpp"

namespace tarvik::rank_tests {

RankSumTails::RankSumTails(double w, std::size_t n1, std::size_t n) {
  const double tol = kernel::statistic_tolerance();
  lower_ = w + tol;
  upper_ = w - tol;
  // With n1 = 2, n = 5 and w = 3 this is 6 * 1 = 6, so the distance is 3 - tol and sums near 3 or
  // below, or near 9 or above, are two-sided extreme.
  expected_ = (static_cast<double>(n) + 1) * (static_cast<double>(n1) * 0.5);
  distance_ = std::fabs(w - expected_) - tol;
}

RankSumTails::Share RankSumTails::two_sided_share(double smin, double smax) const {
  const bool low = two_sided(smin);
  const bool high = two_sided(smax);
  if (!low && !high) return Share::none;
  // Two extreme ends are not enough: with E = 6 and distance 3, [2, 10] has both but also contains
  // 6. The range must stay on one side of E, with its nearer end extreme.
  if (two_sided(expected_) || (smax <= expected_ && high) || (smin >= expected_ && low)) {
    return Share::all;
  }
  return Share::some;
}

std::vector<double> pooled_mid_ranks(std::span<const double> first, std::span<const double> second) {
  std::vector<double> pool(first.begin(), first.end());
  pool.insert(pool.end(), second.begin(), second.end());
  std::vector<double> ranks(pool.size());
  kernel::mid_ranks(pool, ranks);
  return ranks;
}

double rank_sum(std::span<const double> ranks, std::size_t n1) {
  double w = 0;
  for (std::size_t i = 0; i < n1; ++i) w += ranks[i] + 1;
  return w;
}

RankSumProblem rank_sum_problem(std::span<const double> first, std::span<const double> second) {
  RankSumProblem problem;
  problem.values = pooled_mid_ranks(first, second);
  problem.n1 = first.size();
  problem.w = rank_sum(problem.values, problem.n1);
  kernel::sort_ascending(problem.values);
  // Added only now because rank_sum already adds 1 to each rank; doing it earlier would count it
  // twice in W.
  for (double& v : problem.values) v += 1;
  return problem;
}

RankSumProblem rank_sum_problem(std::vector<double> pooled_values, std::size_t n1) {
  RankSumProblem problem;
  problem.values = std::move(pooled_values);
  problem.n1 = n1;
  for (std::size_t i = 0; i < n1; ++i) problem.w += problem.values[i];
  kernel::sort_ascending(problem.values);
  return problem;
}

std::vector<double> pascal_table(std::size_t rows, std::size_t cols) {
  const std::size_t width = cols + 1;
  // Row 0 and column 0 keep this 1, and the other cells build on them: r = 2, j = 2 gives 3 + 3 =
  // 6 = C(4, 2).
  std::vector<double> table((rows + 1) * width, 1.0);
  for (std::size_t r = 1; r <= rows; ++r) {
    for (std::size_t j = 1; j < width; ++j) {
      table[r * width + j] = table[(r - 1) * width + j] + table[r * width + j - 1];
    }
  }
  return table;
}

namespace {

// (hi, lo) = a + b exactly, for |a| >= |b|.
inline void quick_two_sum(double a, double b, double& hi, double& lo) {
  hi = a + b;
  lo = b - (hi - a);
}

}  // namespace

double BigCount::log2() const { return std::log2(hi + lo) + static_cast<double>(exponent); }

double BigCount::times_power_of_two(std::int64_t scale) const {
  return std::ldexp(hi + lo, static_cast<int>(exponent - scale));
}

BigCount binomial_count(std::size_t n, std::size_t k) {
  BigCount c;
  // Needs k <= n, since the subtraction is unsigned. For C(5, 2), f = 2 and the steps give 4, then
  // 4 * 5 / 2 = 10.
  const std::size_t f = std::min(k, n - k);
  // In whole numbers while they fit: C(n - f + i, i) is C(n - f + i - 1, i - 1)
  // (n - f + i) / i, and the division is exact.
  std::int64_t whole = 1;
  std::size_t i = 1;
  for (; i <= f; ++i) {
    std::int64_t times = 0;
    // Leaving here keeps whole and i as they were before the failed step, so the floating-point
    // loop resumes with the same factor.
    if (__builtin_mul_overflow(whole, static_cast<std::int64_t>(n - f + i), &times)) break;
    whole = times / static_cast<std::int64_t>(i);
  }
  // Its bits above the lowest 11 and those, each exact as a double.
  const std::int64_t upper = whole & ~std::int64_t{0x7FF};
  quick_two_sum(static_cast<double>(upper), static_cast<double>(whole - upper), c.hi, c.lo);
  for (; i <= f; ++i) {
    // Times n - f + i, then divided by i; both whole, so each step is one
    // double-double rounding.
    const auto up = static_cast<double>(n - f + i);
    const double p = c.hi * up;
    // The fma recovers the rounding error of p, which would otherwise be lost; the division below
    // recovers its remainder the same way.
    quick_two_sum(p, std::fma(c.hi, up, -p) + c.lo * up, c.hi, c.lo);
    const auto down = static_cast<double>(i);
    const double q = c.hi / down;
    quick_two_sum(q, (std::fma(-q, down, c.hi) + c.lo) / down, c.hi, c.lo);
    // Rescaling by a power of two keeps the digits and leaves headroom below 2^1024 for the next
    // factor.
    if (c.hi > 0x1p960) {
      c.hi *= 0x1p-960;
      c.lo *= 0x1p-960;
      c.exponent += 960;
    }
  }
  return c;
}

MannWhitneyExact mann_whitney_exact(std::span<const double> first, std::span<const double> second,
                                    MannWhitneyMethod method, frame::Budget& budget) {
  const RankSumProblem problem = rank_sum_problem(first, second);
  RankSumOutcome outcome;
  switch (method) {
    case MannWhitneyMethod::visit_all:
      outcome = enumerate_rank_sums(problem, false, budget);
      break;
    case MannWhitneyMethod::bulk_enumeration:
      outcome = enumerate_rank_sums(problem, true, budget);
      break;
    case MannWhitneyMethod::distribution:
      outcome = count_rank_sums(problem, budget);
      if (outcome.ending.end == frame::End::memory_ceiling) {
        // Replaces the ending as well as the tallies; a time limit or cancellation is returned as
        // it stands.
        outcome = enumerate_rank_sums(problem, true, budget);
      }
      break;
  }
  return {problem.w, outcome.tallies, outcome.ending};
}

}  // namespace tarvik::rank_tests
