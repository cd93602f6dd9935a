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

TwoRowWalk::TwoRowWalk(std::span<const std::int32_t> cols, std::int32_t smax, std::span<const double> log_fact,
                       frame::Budget* budget, bool top_only)
    : width_(static_cast<std::size_t>(smax) + 1) {
  const std::size_t m = cols.size();
  smallest_.assign((m + 1) * width_, kUnreached);
  largest_.assign((m + 1) * width_, -kUnreached);
  auto L = [&](std::int64_t k) { return log_fact[static_cast<std::size_t>(k)]; };
  // No cell of a table passes its column's total, and a table of ln x! may
  // stop there (the deviance form does): splits with a cell past its end lie
  // on no table, only on first-row totals that no query reaches.
  const auto top = static_cast<std::int64_t>(log_fact.size()) - 1;
  std::int64_t prefix = 0;  // total of the columns before j
  for (std::int32_t c : cols) prefix += c;
  smallest_[m * width_] = 0;
  largest_[m * width_] = 0;
  std::int64_t suffix = 0;  // total of the columns after j
  for (std::size_t j = m; j-- > 0;) {
    const std::int64_t c = cols[j];
    prefix -= c;
    const std::int64_t reach = std::min<std::int64_t>(smax, suffix + c);
    // Asked for (0, smax) alone, a column's first-row totals below what the
    // columns before it can bring up to smax are never read: the states
    // that are read take theirs only from states that are.
    const std::int64_t from = top_only ? std::max<std::int64_t>(0, smax - prefix) : 0;
    const std::size_t row = j * width_, next = (j + 1) * width_;
    for (std::int64_t s = from; s <= reach; ++s) {
      double lo = kUnreached, hi = -kUnreached;
      const std::int64_t first = std::max({std::int64_t{0}, s - suffix, c - top});
      const std::int64_t last = std::min({s, c, top});
      for (std::int64_t x = first; x <= last; ++x) {
        const double split = L(x) + L(c - x);
        const auto rest = next + static_cast<std::size_t>(s - x);
        lo = std::min(lo, split + smallest_[rest]);
        hi = std::max(hi, split + largest_[rest]);
      }
      smallest_[row + static_cast<std::size_t>(s)] = lo;
      largest_[row + static_cast<std::size_t>(s)] = hi;
      if (budget != nullptr && budget->tick(static_cast<std::uint64_t>(std::max<std::int64_t>(1, last - first + 1)))) {
        stopped_ = true;
        return;
      }
    }
    suffix += c;
  }
}

TwoRowWalk::Extremes two_row_extremes(std::span<const std::int32_t> cols, std::int32_t s,
                                      std::span<const double> log_fact, frame::Budget* budget) {
  const TwoRowWalk walk(cols, s, log_fact, budget, true);
  return walk.at(0, s);
}

}  // namespace tarvik::fexact
