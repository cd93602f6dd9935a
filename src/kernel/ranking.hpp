// Ranks, mid-ranks, distinct values and tie groups, all over one ascending
// order of doubles.
//
// The order: numbers ascending, every NaN after every number, and all NaNs
// equal to one another. It is a strict weak order, so sorting is always
// defined; NaN data rank last and NaNs tie with each other. Values that compare
// equal are kept in index order, so every routine here is deterministic.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvik::kernel {

// a before b in the ascending order.
inline bool ascending_less(double a, double b) {
  return a < b || (!std::isnan(a) && std::isnan(b));
}
inline bool ascending_equal(double a, double b) {
  return !ascending_less(a, b) && !ascending_less(b, a);
}

// Sorts values ascending in place.
void sort_ascending(std::span<double> values);

// The positions 0..n-1 ordered by value, ties in index order.
void sorted_order(std::span<const double> values, std::vector<std::uint32_t>& order);

// out[i] = rank of values[i] among them, counted from 0.
void rank_order(std::span<const double> values, std::span<std::int32_t> out);

// out[i] = mid-rank of values[i], counted from 0: values that compare equal
// share the mean of the positions they occupy. Exact for every magnitude.
void mid_ranks(std::span<const double> values, std::span<double> out);

// The same, reusing a caller's scratch for the sort (for hot loops).
void mid_ranks(std::span<const double> values, std::span<double> out,
               std::vector<std::uint32_t>& scratch);

// out[0..count-1] = the distinct values ascending; out[count..n-1] = 0.
// Returns count (0 for no values).
std::size_t distinct_values(std::span<const double> values, std::span<double> out);

// The sizes of the groups of equal values that have more than one member, in
// ascending order of the tied value.
std::vector<std::int32_t> tie_counts(std::span<const double> values);

// counts (a + 1 entries) for a table of a values: counts[j] is the number of
// values x with bound[j] < x <= bound[j + 1], where bound[0] = -1e100,
// bound[j] = table[j - 1] for 0 < j < a and bound[a] = +1e100; counts[a] is 0.
// For values drawn from an ascending table, counts[j] is the multiplicity of
// table[j].
void value_counts(std::span<const double> values, std::span<const double> table,
                  std::span<std::int32_t> counts);

}  // namespace tarvik::kernel
