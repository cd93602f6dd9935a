// Sorts a sequence made of sorted runs by merging the runs pair by pair:
// sequential passes, log2(runs) of them, where a general sort would scatter.
// Stable, so equal items keep the order of their runs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tarvik::kernel {

// items holds runs starting at bounds[0] = 0, bounds[1], ..., each sorted by
// less; bounds ends with items.size(). On return items is sorted and bounds
// is {0, items.size()}. spare is working storage. go_on(items merged) is
// asked after each pass; false stops the merge, which then leaves items in
// runs (and returns false).
template <class T, class Less, class GoOn>
bool merge_runs(std::vector<T>& items, std::vector<T>& spare, std::vector<std::size_t>& bounds,
                Less less, GoOn go_on) {
  if (bounds.size() <= 2) return true;
  spare.resize(items.size());
  while (bounds.size() > 2) {
    if (!go_on(items.size())) return false;
    std::size_t kept = 1;
    for (std::size_t g = 0; g + 1 < bounds.size(); g += 2) {
      const std::size_t lo = bounds[g], mid = bounds[g + 1];
      const std::size_t hi = g + 2 < bounds.size() ? bounds[g + 2] : mid;
      std::merge(items.begin() + static_cast<std::ptrdiff_t>(lo),
                 items.begin() + static_cast<std::ptrdiff_t>(mid),
                 items.begin() + static_cast<std::ptrdiff_t>(mid),
                 items.begin() + static_cast<std::ptrdiff_t>(hi),
                 spare.begin() + static_cast<std::ptrdiff_t>(lo), less);
      bounds[kept++] = hi;
    }
    bounds.resize(kept);
    std::swap(items, spare);
  }
  return true;
}

template <class T, class Less>
void merge_runs(std::vector<T>& items, std::vector<T>& spare, std::vector<std::size_t>& bounds,
                Less less) {
  merge_runs(items, spare, bounds, less, [](std::size_t) { return true; });
}

}  // namespace tarvik::kernel
