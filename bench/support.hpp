// What the Monte Carlo benchmarks share: a seeded generator.
#pragma once

#include "frame/counts.hpp"
#include "kernel/generators.hpp"

namespace tarvik::bench {

inline kernel::Generators seeded_mt(double seed = 1) {
  kernel::Generators g;
  g.choice = 2;
  kernel::seed_generators(g, tarvik::frame::to_count(seed));
  return g;
}

}  // namespace tarvik::bench
