// The two-sample Kolmogorov-Smirnov distance of one split of a pooled sample,
// and the Monte Carlo test built on it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frame/budget.hpp"
#include "kernel/generators.hpp"
#include "smirnov/ks_outcome.hpp"

namespace tarvik::smirnov {

// Which distance: 1 max(F2 - F1), -1 max(F1 - F2), anything else max |F1 - F2|.
inline constexpr std::int32_t kSecondAbove = 1;
inline constexpr std::int32_t kFirstAbove = -1;

// Storage reused by every distance of one run.
struct DistanceScratch {
  std::vector<double> pool;
  std::vector<std::int32_t> counts1, counts2;
};

// The distance between the empirical distribution functions of the first n1
// and the next n2 entries of data[permutation[i]], evaluated at the values of
// the table (ascending, distinct, complete). Never negative: the last point
// gives 0.
double ks_distance(std::span<const std::int32_t> permutation, std::span<const double> data,
                   std::span<const double> table, std::int32_t n1, std::int32_t n2,
                   std::int32_t alternative, DistanceScratch& scratch);

struct KsInput {
  std::span<const double> data;   // n1 + n2 pooled values
  std::span<const double> table;  // distinct pooled values, ascending
  std::int32_t n1 = 0;
  std::int32_t n2 = 0;
  std::int32_t alternative = 0;
};

// The observed distance, then `draws` random splits, the clock read before
// each. Gives statistic, draws and extreme; a time-out keeps the splits drawn.
KsOutcome ks_monte_carlo(const KsInput& input, std::int64_t draws, kernel::Generators& g,
                         frame::Budget& budget);

}  // namespace tarvik::smirnov
