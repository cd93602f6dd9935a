/*
 * Turns samples into ranks, tie groups and interval counts. The rank routines sort positions
 * instead of values and write results back through that order, so output lines up with the input's
 * indices. The distinct-value and tie routines sort a copy and scan it for runs of equal
 * neighbours. value_counts sorts nothing: it places each value between bounds taken from a table.
 */
#include "kernel/ranking.hpp"

#include <algorithm>
#include <numeric>

namespace tarvik::kernel {
namespace {

constexpr double kLowestBound = -1e100;
constexpr double kHighestBound = 1e100;

}  // namespace

void sort_ascending(std::span<double> values) {
  std::sort(values.begin(), values.end(), ascending_less);
}

void sorted_order(std::span<const double> values, std::vector<std::uint32_t>& order) {
  order.resize(values.size());
  std::iota(order.begin(), order.end(), 0U);
  std::sort(order.begin(), order.end(), [values](std::uint32_t a, std::uint32_t b) {
    if (ascending_less(values[a], values[b])) return true;
    if (ascending_less(values[b], values[a])) return false;
    // std::sort is not stable, so the index breaks ties; without it the order of equal values
    // would be unspecified.
    return a < b;
  });
}

void rank_order(std::span<const double> values, std::span<std::int32_t> out) {
  std::vector<std::uint32_t> order;
  sorted_order(values, order);
  // order maps rank to position, and writing through it inverts the map: values {30, 10, 20} give
  // order {1, 2, 0} and ranks {2, 0, 1}.
  for (std::size_t k = 0; k < order.size(); ++k) out[order[k]] = static_cast<std::int32_t>(k);
}

void mid_ranks(std::span<const double> values, std::span<double> out,
               std::vector<std::uint32_t>& scratch) {
  sorted_order(values, scratch);
  const std::size_t n = scratch.size();
  std::size_t first = 0;
  while (first < n) {
    std::size_t last = first + 1;
    while (last < n && ascending_equal(values[scratch[first]], values[scratch[last]])) ++last;
    // Positions first..last-1 share their mean, first + (g - 1) / 2.
    const double rank = static_cast<double>(first + last - 1) * 0.5;
    // For {5, 2, 5} the two 5s hold sorted positions 1 and 2, so first = 1, last = 3 and both get
    // 3 * 0.5 = 1.5.
    for (std::size_t k = first; k < last; ++k) out[scratch[k]] = rank;
    first = last;
  }
}

void mid_ranks(std::span<const double> values, std::span<double> out) {
  std::vector<std::uint32_t> scratch;
  mid_ranks(values, out, scratch);
}

std::size_t distinct_values(std::span<const double> values, std::span<double> out) {
  if (values.empty()) return 0;
  std::vector<double> sorted(values.begin(), values.end());
  sort_ascending(sorted);
  // The values were copied before this clears out, so out may be the same storage as values.
  std::fill(out.begin(), out.end(), 0.0);
  std::size_t count = 1;
  out[0] = sorted[0];
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (!ascending_equal(sorted[i], sorted[i - 1])) out[count++] = sorted[i];
  }
  return count;
}

std::vector<std::int32_t> tie_counts(std::span<const double> values) {
  std::vector<double> sorted(values.begin(), values.end());
  sort_ascending(sorted);
  std::vector<std::int32_t> ties;
  std::size_t first = 0;
  while (first < sorted.size()) {
    std::size_t last = first + 1;
    while (last < sorted.size() && ascending_equal(sorted[first], sorted[last])) ++last;
    // Untied values are dropped: {1, 2, 2, 3, 3, 3} yields {2, 3}.
    if (last - first > 1) ties.push_back(static_cast<std::int32_t>(last - first));
    first = last;
  }
  return ties;
}

void value_counts(std::span<const double> values, std::span<const double> table,
                  std::span<std::int32_t> counts) {
  const std::size_t a = table.size();
  std::fill(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(a + 1), 0);
  if (a == 0) return;
  // bound[j] for j = 0..a; the largest table value is not a bound.
  auto bound = [&](std::size_t j) {
    if (j == 0) return kLowestBound;
    if (j == a) return kHighestBound;
    return table[j - 1];
  };
  // Bisection needs strictly ascending bounds. A repeated or NaN entry among them fails the test,
  // as does one at or beyond either outer bound. The last table entry is never read, because
  // bound(a) takes its place.
  bool strictly_ascending = true;
  for (std::size_t j = 1; j <= a && strictly_ascending; ++j) {
    strictly_ascending = bound(j - 1) < bound(j);
  }
  if (strictly_ascending) {
    // One interval per value: the first bound at or above it.
    for (double x : values) {
      // No interval can hold such an x, and skipping it makes the bisection invariant below true
      // from the start.
      if (!(x > kLowestBound && x <= kHighestBound)) continue;  // also NaN
      std::size_t lo = 0, hi = a;  // bound[lo] < x <= bound[hi]
      while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        // With table {1, 2, 4} and x = 2, mid = 1 moves lo to 1 and mid = 2 moves hi to 2, so
        // counts[1] goes up. A value equal to a bound belongs to the interval that ends there.
        if (bound(mid) < x) lo = mid; else hi = mid;
      }
      ++counts[lo];
    }
    return;
  }
  // A table out of order: every interval is tested, as the definition reads.
  for (double x : values) {
    // Intervals may overlap here, so there is no early exit: with table {3, 1, 2}, x = 2 counts in
    // both interval 0 and interval 2.
    for (std::size_t j = 0; j < a; ++j) {
      if (bound(j) < x && x <= bound(j + 1)) ++counts[j];
    }
  }
}

}  // namespace tarvik::kernel
