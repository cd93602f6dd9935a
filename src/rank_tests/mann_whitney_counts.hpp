// The counting engines behind count_rank_sums, and what they share with the
// enumeration. Internal to the Mann-Whitney routines.
//
// An engine works on integer keys: a key is a rank sum doubled (mid-ranks are
// multiples of 1/2, so doubled sums are whole and every count by key exact).
// It answers questions "how many arrangements have key <= k" or ">= k" for
// the first sample, and the number of all arrangements.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "frame/budget.hpp"
#include "kernel/vector_clones.hpp"
#include "rank_tests/mann_whitney.hpp"

namespace tarvik::rank_tests {

// a / b rounded down and up, for b > 0.
inline std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && a < 0 ? 1 : 0);
}
inline std::int64_t ceil_div(std::int64_t a, std::int64_t b) {
  return a / b + (a % b != 0 && a > 0 ? 1 : 0);
}

// C(r + j, r) for r <= rows and j <= cols at r * (cols + 1) + j, by Pascal's
// rule: exact below 2^53, within (rows + cols) roundings above.
std::vector<double> pascal_table(std::size_t rows, std::size_t cols);

// A count past the range of a double: (hi + lo) 2^exponent, hi + lo a
// double-double.
struct BigCount {
  double hi = 1;
  double lo = 0;
  std::int64_t exponent = 0;

  double log2() const;
  // The count times 2^-scale, as a double.
  double times_power_of_two(std::int64_t scale) const;
};

// C(n, k) as the product of (n - f + i) / i over i = 1..f, f = min(k, n - k):
// exact below 2^63, within about f x 1e-32 relative at any size.
BigCount binomial_count(std::size_t n, std::size_t k);

// Counts are kept below 2^kLargestCountBits (scaled down by a power of two
// where needed), so that sums of a few of them stay finite.
inline constexpr double kLargestCountBits = 1000;

// Working memory for `cells` doubles, or the ending of an engine that would
// pass the ceiling.
inline bool within_ceiling(double cells, const frame::Budget& budget, frame::Ending& ending) {
  const double bytes = cells * sizeof(double);
  if (bytes <= static_cast<double>(budget.memory_ceiling())) return true;
  constexpr double kMost = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
  ending = frame::Ending::memory(bytes >= kMost ? std::numeric_limits<std::uint64_t>::max()
                                                : static_cast<std::uint64_t>(bytes));
  return false;
}

// n doubles set to 0 a block at a time, the budget read between blocks (a
// gigabyte takes a few hundred milliseconds). False when it stopped.
inline bool zeroed_cells(std::size_t n, frame::PacedCheck& paced, std::unique_ptr<double[]>& cells) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  cells = std::make_unique_for_overwrite<double[]>(n);
  for (std::size_t at = 0; at < n; at += kBlock) {
    std::fill(cells.get() + at, cells.get() + std::min(n, at + kBlock), 0.0);
    paced.count(kBlock);
    if (paced.check()) return false;
  }
  return true;
}

// A question to an engine: the arrangements whose first-sample key is at most
// `key`, or at least it.
struct KeyQuery {
  std::int64_t key = 0;
  bool at_least = false;
};

struct KeyCounts {
  std::vector<double> counts;  // one per query, in the order asked
  double total = 0;            // all arrangements
  std::int64_t scale = 0;      // counts and total are arrangements x 2^-scale
  frame::Ending ending;
};

// The clock is read once this much work (cells added) has been done.
inline constexpr std::uint64_t kWorkPerClockRead = std::uint64_t{1} << 22;

// Untied ranks 1..N, n1 of them chosen: by the generating polynomial of the
// Mann-Whitney count (mann_whitney_gaussian.cpp). any_size: the total from
// binomial_count rather than Pascal's table (see RankSumProblem).
KeyCounts untied_key_counts(std::size_t n1, std::size_t n2, std::span<const KeyQuery> queries,
                            frame::PacedCheck& paced, bool any_size = false);

// Any doubled values, ascending, n1 of them chosen: by counting subsets of
// each half of the pooled values and pairing the halves
// (mann_whitney_split_counts.cpp).
KeyCounts split_key_counts(std::span<const std::int64_t> keys, std::size_t n1,
                           std::span<const KeyQuery> queries, frame::PacedCheck& paced);

}  // namespace tarvik::rank_tests
