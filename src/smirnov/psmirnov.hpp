// The exact distribution of the two-sample Smirnov statistic
// D = max |F1 - F2| under random interleaving of the two samples.
#pragma once

#include <cstdint>
#include <span>

namespace tarvik::smirnov {

// P(D < d) for samples of sizes m and n, counted over the C(m + n, m) equally
// likely interleavings. The order of m and n does not matter. d <= 0 gives 0,
// d > 1 gives 1, a NaN d gives NaN. NaN also when the work row
// (max(m, n) + 2 doubles) cannot be allocated, or when m or n is negative.
double psmirnov2x(double d, std::int32_t m, std::int32_t n);

// The same on a caller's row of at least max(m, n) + 1 doubles.
double psmirnov2x(double d, std::int32_t m, std::int32_t n, std::span<double> row);

}  // namespace tarvik::smirnov
