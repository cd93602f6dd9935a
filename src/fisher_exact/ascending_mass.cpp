/*
 * Sums q exp(v + shift) over a prefix of the list without overflow: assign cuts the list into
 * spans, extend fills weights and running sums on demand, and below combines one stored sum per
 * span.
 */
#include "fisher_exact/ascending_mass.hpp"

#include <cmath>

namespace tarvik::fexact {

void AscendingMass::assign(std::span<const double> v, std::span<const double> q) {
  v_ = v;
  q_ = q;
  spans_.clear();
  weights_.clear();
  sums_.clear();
  for (std::size_t i = 0; i < v.size();) {
    std::size_t j = i + 1;
    while (j < v.size() && v[j] - v[i] <= kSpanWidth) ++j;
    // For v = 0, 500, 700 the first span ends at 2 with top 500, and 700 opens the next.
    spans_.push_back({j, v[j - 1]});
    i = j;
  }
}

std::size_t AscendingMass::span_of(std::size_t i) const {
  std::size_t s = 0;
  while (spans_[s].end <= i) ++s;
  return s;
}

void AscendingMass::extend(std::size_t count) {
  std::size_t i = weights_.size();
  if (i >= count) return;
  weights_.resize(count);
  sums_.resize(count);
  std::size_t s = span_of(i);
  const std::size_t start = s == 0 ? 0 : spans_[s - 1].end;
  // Resuming inside a span takes up its stored sum; at a span's start the sum begins at 0.
  double running = i == start ? 0 : sums_[i - 1];
  for (; i < count; ++i) {
    if (i == spans_[s].end) {
      ++s;
      running = 0;
    }
    const double w = q_[i] * std::exp(v_[i] - spans_[s].top);
    weights_[i] = w;
    running += w;
    sums_[i] = running;
  }
}

double AscendingMass::below(std::size_t count, double shift) {
  if (count == 0) return 0;
  extend(count);
  double mass = 0;
  std::size_t begin = 0;
  for (const Span& s : spans_) {
    if (begin >= count) break;
    const std::size_t last = (count < s.end ? count : s.end) - 1;
    // top and shift are added before exp, since exp(top) alone could overflow.
    mass += std::exp(s.top + shift) * sums_[last];
    begin = s.end;
  }
  return mass;
}

}  // namespace tarvik::fexact
