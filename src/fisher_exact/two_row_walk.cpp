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

std::uint64_t TwoRowWalk::reach_cost(std::span<const std::int32_t> cols, std::int32_t smax) {
  std::int64_t prefix = 0, suffix = 0;
  for (std::int32_t c : cols) suffix += c;
  std::uint64_t work = 0;
  for (std::int32_t c : cols) {
    suffix -= c;
    const std::int64_t from = std::max<std::int64_t>(0, smax - prefix);
    const std::int64_t reach = std::min<std::int64_t>(smax, suffix + c);
    // A state's splits leave the columns after it at most what they hold;
    // each state held counts as some steps too, for its memory.
    const std::int64_t splits = std::min<std::int64_t>({c, smax, suffix}) + 1;
    if (reach >= from) work += static_cast<std::uint64_t>(reach - from + 1) * static_cast<std::uint64_t>(splits + 32);
    prefix += c;
  }
  return work;
}

TwoRowWalk::TwoRowWalk(std::span<const std::int32_t> cols, std::int32_t smax, std::span<const double> log_fact,
                       frame::Budget* budget, bool top_only) {
  const std::size_t m = cols.size();
  auto L = [&](std::int64_t k) { return log_fact[static_cast<std::size_t>(k)]; };
  // No cell of a table passes its column's total, and a table of ln x! may
  // stop there (the deviance form does): splits with a cell past its end lie
  // on no table, only on first-row totals that no query reaches.
  const auto top = static_cast<std::int64_t>(log_fact.size()) - 1;
  // The first-row totals each column holds: all up to smax, or (asked for
  // (0, smax) alone) those from what the columns before it can bring up to
  // smax, since the states that are read take theirs only from states that
  // are.
  // None passes what the columns from j on hold.
  first_.assign(m + 2, 0);
  low_.assign(m + 1, 0);
  std::int64_t prefix = 0, suffix = 0;
  for (std::int32_t c : cols) suffix += c;
  for (std::size_t j = 0; j <= m; ++j) {
    low_[j] = top_only ? std::max<std::int64_t>(0, smax - prefix) : 0;
    const std::int64_t high = std::min<std::int64_t>(smax, suffix);
    first_[j + 1] = first_[j] + static_cast<std::size_t>(std::max<std::int64_t>(0, high - low_[j] + 1));
    if (j < m) {
      prefix += cols[j];
      suffix -= cols[j];
    }
  }
  smallest_.assign(first_[m + 1], kUnreached);
  largest_.assign(first_[m + 1], -kUnreached);
  // Past the last column only a first row of 0 remains.
  if (low_[m] == 0) smallest_[first_[m]] = largest_[first_[m]] = 0;
  suffix = 0;  // total of the columns after j
  for (std::size_t j = m; j-- > 0;) {
    const std::int64_t c = cols[j];
    const std::int64_t reach = std::min<std::int64_t>(smax, suffix + c);
    for (std::int64_t s = low_[j]; s <= reach; ++s) {
      double lo = kUnreached, hi = -kUnreached;
      const std::int64_t first = std::max({std::int64_t{0}, s - suffix, c - top});
      const std::int64_t last = std::min({s, c, top});
      for (std::int64_t x = first; x <= last; ++x) {
        const double split = L(x) + L(c - x);
        const std::size_t rest = first_[j + 1] + static_cast<std::size_t>(s - x - low_[j + 1]);
        lo = std::min(lo, split + smallest_[rest]);
        hi = std::max(hi, split + largest_[rest]);
      }
      const std::size_t here = first_[j] + static_cast<std::size_t>(s - low_[j]);
      smallest_[here] = lo;
      largest_[here] = hi;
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
