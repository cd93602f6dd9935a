// The exact distribution of the two-sample Smirnov statistic
// D = max |F1 - F2| under random interleaving of the two samples.
#pragma once

#include <cstdint>
#include <span>

namespace tarvik::smirnov {

// P(D < d) for samples of sizes m and n, counted over the C(m + n, m) equally
// likely interleavings, by a walk over the anti-diagonals of the band of
// lattice points that a path staying below d can visit. The order of m and n
// does not matter. d <= 0 gives 0, d > 1 gives 1, a NaN d gives NaN; an empty
// sample gives 0 (1 when both are empty). NaN also when m or n is negative,
// or when the work rows (band_bytes) pass the working-memory ceiling or
// cannot be allocated.
double psmirnov2x(double d, std::int32_t m, std::int32_t n);

// The bytes the walk needs for m, n and d: two rows as wide as the band.
std::uint64_t band_bytes(double d, std::int32_t m, std::int32_t n);

// The same value by the row-by-row recurrence over every lattice point,
// which divides each row's path counts by C(i + l, i): right only while
// those quotients stay above the smallest double (they underflow near
// m = n = 2500). Kept as a reference. Needs max(m, n) + 2 doubles.
double psmirnov2x_rows(double d, std::int32_t m, std::int32_t n);

// The row recurrence on a caller's row of at least max(m, n) + 1 doubles.
double psmirnov2x_rows(double d, std::int32_t m, std::int32_t n, std::span<double> row);

}  // namespace tarvik::smirnov
