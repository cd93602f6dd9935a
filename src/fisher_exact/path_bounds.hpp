// Longest and shortest paths through the open part of the network: over all
// tables with the given ascending row and column totals, the largest and the
// smallest weight, a table's weight being minus the sum of ln x! over its
// cells.
#pragma once

#include <cstdint>
#include <span>

namespace tarvik::fexact {

// Working storage of the two searches, shared: they run one after the other.
// width is the longest list they may see (c), levels the deepest search (K).
struct PathScratch {
  std::span<std::int32_t> ints;  // max(5 levels + 2 levels width, 7 width + 800)
  std::span<double> reals;       // max(width + 401, levels)
  std::int32_t width = 0;
  std::int32_t levels = 0;
};

// The longest path (0 or below): minus the smallest sum of ln x! over the
// cells.
double f3xact(std::span<const std::int32_t> rows, std::span<const std::int32_t> cols,
              std::int32_t total, std::span<const double> log_fact, const PathScratch& scratch);

// The shortest path as the network uses it: minus the largest sum of ln x!
// over greedy fillings, or -S once that sum comes within tolerance of S (the
// sum of ln x! over the column totals). Each entry read has `zero` taken off
// (a table whose value at 0 is not 0; the fillings leave zero cells out).
double shortest_path(std::span<const std::int32_t> rows, std::span<const std::int32_t> cols,
                     double s, std::span<const double> log_fact, const PathScratch& scratch,
                     double zero = 0);

// Whether the table that spreads every column total of b as evenly as
// possible over the rows fits the ascending row totals a; if so its sum of
// ln x! is added to value. work needs 3 x max(|a|, |b|) entries.
bool optimal_bound(std::span<const std::int32_t> a, std::span<const std::int32_t> b, double& value,
                   std::span<const double> log_fact, std::span<std::int32_t> work);

// out = the descending list with the element at `position` (0-based) replaced
// by the smaller `value`, moved so that out stays descending.
void reduce_sorted(std::span<const std::int32_t> list, std::int32_t value, std::size_t position,
                   std::span<std::int32_t> out);

}  // namespace tarvik::fexact
