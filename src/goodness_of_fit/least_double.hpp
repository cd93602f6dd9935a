// The least double at which a monotone test of the doubles turns true. The
// merged-state search settles whole ranges of partial statistics against
// thresholds found this way: a fold of additions is monotone in its first
// operand, so each of its tests is one comparison with such a threshold.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvik::gof {

// The doubles from 0 to +infinity in their numeric order are their bit
// patterns read as integers, so a search can halve the gap between two.
inline std::uint64_t order_key(double x) { return std::bit_cast<std::uint64_t>(x); }
inline double from_order_key(std::uint64_t key) { return std::bit_cast<double>(key); }

// The least double x >= 0 with holds(x), for a test that is false and then
// true along the doubles from 0 to +infinity; NaN when it holds for none.
// (Partial statistics are sums of squares over positive expected counts, so
// they never fall below 0.) The search starts from a guess near the answer,
// widens a bracket around it from `step` until the bracket holds the change,
// then halves it.
template <class Test>
double least_double_where(Test holds, double guess, double step) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  if (holds(0.0)) return 0.0;
  if (!holds(kInfinity)) return std::numeric_limits<double>::quiet_NaN();
  double below = 0, above = kInfinity;  // !holds(below), holds(above)
  if (guess < kInfinity && step > 0) {
    guess = std::fmax(guess, 0.0);
    if (guess > 0 && holds(guess)) {
      above = guess;
      for (;; step *= 2) {
        const double x = guess - step;
        if (!(x > 0)) break;
        if (!holds(x)) {
          below = x;
          break;
        }
        above = x;
      }
    } else {
      below = guess;
      for (;; step *= 2) {
        const double x = guess + step;
        if (!(x < kInfinity)) break;
        if (holds(x)) {
          above = x;
          break;
        }
        below = x;
      }
    }
  }
  std::uint64_t low = order_key(below), high = order_key(above);
  while (high - low > 1) {
    const std::uint64_t mid = low + (high - low) / 2;
    if (holds(from_order_key(mid))) {
      high = mid;
    } else {
      low = mid;
    }
  }
  return from_order_key(high);
}

}  // namespace tarvik::gof
