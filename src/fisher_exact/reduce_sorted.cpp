/*
 * Copies a descending list while one entry shrinks: larger successors shift left until the new
 * value fits, so {5, 4, 2} with 5 cut to 3 gives {4, 3, 2}.
 */
#include "fisher_exact/path_bounds.hpp"

namespace tarvik::fexact {

void reduce_sorted(std::span<const std::int32_t> list, std::int32_t value, std::size_t position,
                   std::span<std::int32_t> out) {
  const std::size_t len = list.size();
  for (std::size_t k = 0; k < position; ++k) out[k] = list[k];
  std::size_t k = position;
  while (k + 1 < len && value < list[k + 1]) {
    out[k] = list[k + 1];
    ++k;
  }
  out[k] = value;
  for (std::size_t j = k + 1; j < len; ++j) out[j] = list[j];
}

}  // namespace tarvik::fexact
