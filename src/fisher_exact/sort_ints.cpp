#include "fisher_exact/sort_ints.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

namespace tarvik::fexact {

namespace {
constexpr int kMaxPending = 10;
}

void sort_ints(std::span<std::int32_t> values) {
  const auto n = static_cast<std::ptrdiff_t>(values.size());
  // 1-based positions, as the segment bounds are reasoned about below.
  auto v = [&](std::ptrdiff_t i) -> std::int32_t& { return values[static_cast<std::size_t>(i - 1)]; };
  std::array<std::pair<std::ptrdiff_t, std::ptrdiff_t>, kMaxPending> pending{};
  int npending = 0;
  std::ptrdiff_t lo = 1, hi = n;
  for (;;) {
    if (lo < hi) {
      const std::ptrdiff_t kl = lo, ku = hi;
      const std::int32_t pivot = v(kl);
      std::ptrdiff_t i = lo, j = hi + 1;
      for (;;) {
        ++i;
        while (i < j && pivot > v(i)) ++i;
        --j;
        while (v(j) > pivot) --j;
        if (i >= j) break;
        std::swap(v(i), v(j));
      }
      std::swap(v(kl), v(j));
      if (npending < kMaxPending) {
        if (j - kl < ku - j) {
          pending[static_cast<std::size_t>(npending++)] = {j + 1, ku};
          lo = kl;
          hi = j - 1;
        } else {
          pending[static_cast<std::size_t>(npending++)] = {kl, j - 1};
          lo = j + 1;
          hi = ku;
        }
        continue;
      }
      // Ten pending segments, each at least twice the one under way, take a
      // list of 2047 or more: longer than the legacy face's lists, which
      // left this segment unsorted. Sorting it gives the same order.
      std::sort(values.begin() + (kl - 1), values.begin() + ku);
    }
    if (npending == 0) return;
    std::tie(lo, hi) = pending[static_cast<std::size_t>(--npending)];
  }
}

}  // namespace tarvik::fexact
