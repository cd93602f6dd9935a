#include "fisher_exact/tied_daughters.hpp"

#include <algorithm>

namespace tarvik::fexact {

bool TiedDaughters::first(std::span<const std::int32_t> open, std::int32_t n) {
  e_ = open;
  const std::size_t r = open.size();
  d_.assign(r, 0);
  rest_.assign(r + 1, 0);
  low_.assign(r, 0);
  group_end_.assign(r, 0);
  after_group_.assign(r, 0);
  std::int64_t sum = 0;
  for (std::int32_t t : open) sum += t;
  if (n < 0 || n > sum) return false;
  std::int64_t after = 0;
  for (std::size_t i = r; i-- > 0;) {
    const bool starts_after = i + 1 == r || open[i + 1] != open[i];
    if (starts_after) {
      group_end_[i] = static_cast<std::int32_t>(i + 1);
      // after: the totals from group_end on
      after_group_[i] = after;
    } else {
      group_end_[i] = group_end_[i + 1];
      after_group_[i] = after_group_[i + 1];
    }
    if (i == 0 || open[i - 1] != open[i]) {
      // The whole group is now after the rows before it.
      for (std::size_t k = i; k < static_cast<std::size_t>(group_end_[i]); ++k) after += open[k];
    }
  }
  tied_ = false;
  for (std::size_t i = 1; i < r; ++i) tied_ = tied_ || (open[i] > 0 && open[i] == open[i - 1]);
  rest_[0] = n;
  descend(0);
  return true;
}

// Rows from `from` on take the largest counts they may, each no more than
// the one before it in its group; low_ keeps the least each may take so that
// the rows after it can still hold the rest.
void TiedDaughters::descend(std::size_t from) {
  const std::size_t r = e_.size();
  for (std::size_t i = from; i < r; ++i) {
    const std::int64_t rest = rest_[i];
    std::int64_t high = std::min<std::int64_t>(e_[i], rest);
    const bool in_group = i > 0 && e_[i - 1] == e_[i];
    if (in_group) high = std::min<std::int64_t>(high, d_[i - 1]);
    // The later rows of the group take at most this row's count each.
    const std::int64_t later = group_end_[i] - static_cast<std::int64_t>(i) - 1;
    const std::int64_t need = rest - after_group_[i];
    const std::int64_t low = need <= 0 ? 0 : (need + later) / (later + 1);
    low_[i] = static_cast<std::int32_t>(low);
    d_[i] = static_cast<std::int32_t>(high);
    rest_[i + 1] = static_cast<std::int32_t>(rest - high);
  }
}

bool TiedDaughters::next() {
  for (std::size_t i = e_.size(); i-- > 0;) {
    if (d_[i] > low_[i]) {
      --d_[i];
      rest_[i + 1] = rest_[i] - d_[i];
      descend(i + 1);
      return true;
    }
  }
  return false;
}

double TiedDaughters::multiplicity() const {
  // Over each group: g! / prod (copies of each count)!.
  if (!tied_) return 1;
  double m = 1;
  const std::size_t r = e_.size();
  for (std::size_t i = 0; i < r;) {
    const auto end = static_cast<std::size_t>(group_end_[i]);
    double ways = 1;
    std::size_t placed = 0;
    for (std::size_t k = i; k < end;) {
      std::size_t same = k + 1;
      while (same < end && d_[same] == d_[k]) ++same;
      for (std::size_t c = 1; c <= same - k; ++c) {
        ++placed;
        ways = ways * static_cast<double>(placed) / static_cast<double>(c);
      }
      k = same;
    }
    m *= ways;
    i = end;
  }
  return m;
}

}  // namespace tarvik::fexact
