/*
 * Measures how far apart the running shares of two parts of a pool get, and counts how often
 * random splits reach the observed distance. The Monte Carlo run first measures the identity
 * permutation, which keeps the data's own order, then measures each shuffle through the same
 * function and scratch. No p-value is formed here, just the counts.
 */
#include "smirnov/ks_distance.hpp"

#include <cmath>
#include <numeric>

#include "kernel/ranking.hpp"
#include "kernel/sampling.hpp"
#include "kernel/tolerance.hpp"

namespace tarvik::smirnov {

double ks_distance(std::span<const std::int32_t> permutation, std::span<const double> data,
                   std::span<const double> table, std::int32_t n1, std::int32_t n2,
                   std::int32_t alternative, DistanceScratch& scratch) {
  const std::size_t size1 = static_cast<std::size_t>(n1);
  const std::size_t size = size1 + static_cast<std::size_t>(n2);
  const std::size_t a = table.size();
  scratch.pool.resize(size);
  for (std::size_t i = 0; i < size; ++i) {
    scratch.pool[i] = data[static_cast<std::size_t>(permutation[i])];
  }
  scratch.counts1.resize(a + 1);
  scratch.counts2.resize(a + 1);
  const std::span<const double> pool(scratch.pool);
  kernel::value_counts(pool.first(size1), table, scratch.counts1);
  kernel::value_counts(pool.subspan(size1), table, scratch.counts2);

  // Dividing by the summed cells makes both shares exactly 1 at the last cell, where the
  // difference is 0.
  double total1 = 0, total2 = 0;
  for (std::size_t j = 0; j <= a; ++j) {
    total1 += scratch.counts1[j];
    total2 += scratch.counts2[j];
  }
  double d_max = -1e100;
  double c1 = 0, c2 = 0;
  // Counts 1, 0, 1 against 0, 1, 0 give shares 0.5, 0.5, 1 and 0, 1, 1, so the distance is 0.5 for
  // every alternative.
  for (std::size_t j = 0; j <= a; ++j) {
    c1 += scratch.counts1[j];
    c2 += scratch.counts2[j];
    double d = 0;
    if (alternative == kSecondAbove) {
      d = c2 / total2 - c1 / total1;
    } else if (alternative == kFirstAbove) {
      d = c1 / total1 - c2 / total2;
    } else {
      d = std::fabs(c1 / total1 - c2 / total2);
    }
    if (d > d_max) d_max = d;
  }
  return d_max;
}

KsOutcome ks_monte_carlo(const KsInput& input, std::int64_t draws, kernel::Generators& g,
                         frame::Budget& budget) {
  const std::size_t size =
      static_cast<std::size_t>(input.n1) + static_cast<std::size_t>(input.n2);
  std::vector<std::int32_t> permutation(size);
  std::iota(permutation.begin(), permutation.end(), 0);
  DistanceScratch scratch;
  KsOutcome out;
  out.statistic = ks_distance(permutation, input.data, input.table, input.n1, input.n2,
                              input.alternative, scratch);
  // Lowered by the tolerance so that a split whose distance equals the observed one but for
  // rounding still counts as extreme.
  const double threshold = out.statistic - kernel::statistic_tolerance();
  kernel::PermutationScratch draw_scratch;
  const auto keep = static_cast<std::int32_t>(size);
  for (std::int64_t draw = 0; draw < draws; ++draw) {
    // Stopping before the shuffle keeps draws equal to the number of distances compared.
    if (budget.check()) break;
    kernel::random_permutation(g, keep, permutation, draw_scratch);
    out.draws += 1;
    const double d = ks_distance(permutation, input.data, input.table, input.n1, input.n2,
                                 input.alternative, scratch);
    if (d >= threshold) out.extreme += 1;
  }
  out.ending = budget.ending();
  return out;
}

}  // namespace tarvik::smirnov
