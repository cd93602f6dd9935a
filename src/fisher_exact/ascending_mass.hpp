// Sums of q exp(v) over the first entries of an ascending list, the way the
// faster network adds the share of many paths at once. exp(v) alone may pass
// the range of a double, so the list is cut into spans no wider than 600 in v,
// each summed relative to its largest value.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tarvik::fexact {

class AscendingMass {
 public:
  static constexpr double kSpanWidth = 600;

  // v ascending, q the weights; both stay the caller's and must outlive this.
  void assign(std::span<const double> v, std::span<const double> q);

  // sum over the first `count` entries of q exp(v + shift), where every
  // v + shift of the list is at most about 0 (the sums are probabilities).
  double below(std::size_t count, double shift);

  // The same sum over all entries.
  double total(double shift) { return below(v_.size(), shift); }

  // Entry by entry, relative to the top of its span: q exp(v - top), and the
  // running sum of those from the start of the span. ensure(count) first.
  void ensure(std::size_t count) { extend(count); }
  std::size_t spans() const { return spans_.size(); }
  std::size_t span_of(std::size_t i) const;
  double top(std::size_t span) const { return spans_[span].top; }
  double weight(std::size_t i) const { return weights_[i]; }
  double running(std::size_t i) const { return sums_[i]; }

 private:
  struct Span {
    std::size_t end;  // one past its last entry
    double top;       // its largest value
  };
  void extend(std::size_t count);  // weights known for the first count entries

  std::span<const double> v_, q_;
  std::vector<Span> spans_;
  std::vector<double> weights_, sums_;
};

}  // namespace tarvik::fexact
