// The Monte Carlo goodness-of-fit test: the share of multinomial vectors,
// drawn with the observed total under the given proportions, whose chi-square
// statistic reaches the observed one.
#pragma once

#include <cstdint>
#include <span>

#include "frame/call.hpp"
#include "kernel/generators.hpp"

namespace tarvik::gof {

struct FitDraws {
  double draws = 0;      // vectors drawn
  double extreme = 0;    // of them, at least as extreme as the observed one
  double statistic = 0;  // observed chi-square
  bool timed_out = false;
  double elapsed = 0;    // seconds, when the budget ran out before a draw
};

// Draws `draws` vectors (none when it is 0 or less) from g, testing the
// budget before each; when it runs out, the run stops with timed_out set.
FitDraws chisq_mc(kernel::Generators& g, std::span<const double> observed,
                  std::span<const double> proportions, std::int32_t draws,
                  const frame::TimeBudget& budget);

}  // namespace tarvik::gof
