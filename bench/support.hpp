// What the Monte Carlo benchmarks share: a seeded generator and a time budget
// that never runs out.
#pragma once

#include "frame/call.hpp"
#include "frame/counts.hpp"
#include "kernel/generators.hpp"

namespace tarvik::bench {

inline kernel::Generators seeded_mt(double seed = 1) {
  kernel::Generators g;
  g.choice = 2;
  kernel::seed_generators(g, tarvik::frame::to_count(seed));
  return g;
}

struct UnlimitedBudget {
  double record[2] = {1e9, 0};
  frame::TimeBudget budget{record};
  UnlimitedBudget() { budget.start(); }
};

}  // namespace tarvik::bench
