#include "goodness_of_fit/binomial_draw.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "goodness_of_fit/binomial_log.hpp"

namespace tarvik::gof {
namespace {

// Below this mean the search from 0 is the shorter; above it the walk from
// the mode, which costs a saddle-point probability to start.
constexpr double kSmallMean = 20;
constexpr std::uint64_t kStepsPerTick = 4096;

// Steps of one deviate, handed to the budget in bundles.
class Steps {
 public:
  explicit Steps(frame::Budget& budget) : budget_(budget) {}
  // True once the budget has stopped.
  bool add() {
    if (++count_ < kStepsPerTick) return false;
    count_ = 0;
    return budget_.tick(kStepsPerTick);
  }
  void flush() { budget_.tick(count_ + 1); }

 private:
  frame::Budget& budget_;
  std::uint64_t count_ = 0;
};

// The inversions give -1 when the mass they met fell short of the uniform,
// as rounding can make it by an ulp or so: the caller draws again.
constexpr std::int64_t kAgain = -1;

// The least x with u < F(x), summing P(X = 0), P(X = 1), ...
std::int64_t from_zero(kernel::Generators& g, std::int64_t n, double p, double q, Steps& steps) {
  const double ratio = p / q;
  double f = std::exp(static_cast<double>(n) * std::log1p(-p));
  double u = unit_uniform(g);
  std::int64_t x = 0;
  while (u >= f) {
    if (x == n || f == 0) return kAgain;
    u -= f;
    f = f * ratio * static_cast<double>(n - x) / static_cast<double>(x + 1);
    ++x;
    if (steps.add()) return 0;
  }
  return x;
}

// The same over the order mode, mode + 1, mode - 1, mode + 2, ...: inversion
// over any fixed order of the outcomes draws the distribution, and this one
// meets the uniform within a few standard deviations.
std::int64_t from_mode(kernel::Generators& g, std::int64_t n, double p, double q, Steps& steps) {
  const double ratio = p / q;
  const double trials = static_cast<double>(n);
  const auto mode = std::min(n, static_cast<std::int64_t>((trials + 1) * p));
  const double at_mode = std::exp(log_binomial(static_cast<double>(mode), trials, p));
  double u = unit_uniform(g);
  if (u < at_mode) return mode;
  u -= at_mode;
  std::int64_t low = mode, high = mode;
  double f_low = at_mode, f_high = at_mode;
  for (;;) {
    bool moved = false;
    if (high < n && f_high > 0) {
      f_high = f_high * ratio * static_cast<double>(n - high) / static_cast<double>(high + 1);
      ++high;
      moved = true;
      if (u < f_high) return high;
      u -= f_high;
    }
    if (low > 0 && f_low > 0) {
      f_low = f_low * static_cast<double>(low) / (ratio * static_cast<double>(n - low + 1));
      --low;
      moved = true;
      if (u < f_low) return low;
      u -= f_low;
    }
    if (!moved) return kAgain;
    if (steps.add()) return 0;
  }
}

}  // namespace

std::int64_t binomial_draw(kernel::Generators& g, std::int64_t n, double p, double q,
                           frame::Budget& budget) {
  if (n <= 0 || !(p > 0)) return 0;
  if (!(q > 0)) return n;
  // The rarer outcome is counted; the other is the rest.
  const bool flip = p > q;
  if (flip) std::swap(p, q);
  Steps steps(budget);
  std::int64_t x = kAgain;
  while (x == kAgain && !budget.stopped()) {
    x = static_cast<double>(n) * p < kSmallMean ? from_zero(g, n, p, q, steps)
                                                 : from_mode(g, n, p, q, steps);
  }
  steps.flush();
  if (x < 0) x = 0;
  return flip ? n - x : x;
}

}  // namespace tarvik::gof
