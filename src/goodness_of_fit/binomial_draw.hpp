// Binomial deviates drawn exactly (by inversion of the distribution
// function) at a cost that does not grow with the trials: the native face's
// multinomial draws place a category's trials with one deviate, where the
// legacy draws spend a uniform on every trial.
#pragma once

#include <cstdint>

#include "frame/budget.hpp"
#include "kernel/generators.hpp"

namespace tarvik::gof {

// A uniform deviate in [0, 1), the top 53 bits of g's MT19937-64.
inline double unit_uniform(kernel::Generators& g) {
  return static_cast<double>(g.mt.next() >> 11) * 0x1p-53;
}

// X ~ binomial(n, p), with q = 1 - p given apart so that either may be small.
// Searched from 0 where the mean is small, outward from the mode otherwise:
// O(1 + min(n p, sqrt(n p q))) steps, counted on the budget so that the clock
// is read within a long one. Once the budget has stopped, the deviate means
// nothing.
std::int64_t binomial_draw(kernel::Generators& g, std::int64_t n, double p, double q,
                           frame::Budget& budget);

}  // namespace tarvik::gof
