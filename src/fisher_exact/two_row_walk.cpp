#include "fisher_exact/two_row_walk.hpp"

#include <algorithm>
#include <limits>

namespace tarvik::fexact {

namespace {
constexpr double kUnreached = std::numeric_limits<double>::infinity();
}

std::uint64_t TwoRowWalk::cost(std::span<const std::int32_t> cols, std::int32_t smax) {
  std::uint64_t work = 0;
  for (std::int32_t c : cols) {
    work += (static_cast<std::uint64_t>(smax) + 1) * (static_cast<std::uint64_t>(std::min(c, smax)) + 1);
  }
  return work;
}

TwoRowWalk::TwoRowWalk(std::span<const std::int32_t> cols, std::int32_t smax, std::span<const double> log_fact)
    : width_(static_cast<std::size_t>(smax) + 1) {
  const std::size_t m = cols.size();
  smallest_.assign((m + 1) * width_, kUnreached);
  largest_.assign((m + 1) * width_, -kUnreached);
  auto L = [&](std::int64_t k) { return log_fact[static_cast<std::size_t>(k)]; };
  smallest_[m * width_] = 0;
  largest_[m * width_] = 0;
  std::int64_t suffix = 0;  // total of the columns after j
  for (std::size_t j = m; j-- > 0;) {
    const std::int64_t c = cols[j];
    const std::int64_t reach = std::min<std::int64_t>(smax, suffix + c);
    const std::size_t row = j * width_, next = (j + 1) * width_;
    for (std::int64_t s = 0; s <= reach; ++s) {
      double lo = kUnreached, hi = -kUnreached;
      const std::int64_t first = std::max<std::int64_t>(0, s - suffix), last = std::min(s, c);
      for (std::int64_t x = first; x <= last; ++x) {
        const double split = L(x) + L(c - x);
        const auto rest = next + static_cast<std::size_t>(s - x);
        lo = std::min(lo, split + smallest_[rest]);
        hi = std::max(hi, split + largest_[rest]);
      }
      smallest_[row + static_cast<std::size_t>(s)] = lo;
      largest_[row + static_cast<std::size_t>(s)] = hi;
    }
    suffix += c;
  }
}

TwoRowWalk::Extremes two_row_extremes(std::span<const std::int32_t> cols, std::int32_t s,
                                      std::span<const double> log_fact) {
  const TwoRowWalk walk(cols, s, log_fact);
  return walk.at(0, s);
}

}  // namespace tarvik::fexact
