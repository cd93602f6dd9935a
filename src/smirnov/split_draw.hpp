// The Monte Carlo draw of the native test: a random split of the pooled
// values into samples of nx and ny, and the excursions of F - G over the
// ends of the runs, from which every alternative is decided at once.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/budget.hpp"
#include "kernel/generators.hpp"
#include "smirnov/pooled_runs.hpp"

namespace tarvik::smirnov {

class SplitDraw {
 public:
  explicit SplitDraw(const PooledRuns& runs);

  // Draws from g's MT19937-64 the values of the smaller sample (a partial
  // Fisher-Yates shuffle, undone afterwards, so that each draw depends only
  // on g) and gives the largest g = i ny - j nx over the ends of the runs
  // and the largest -g. Counts its steps on the budget; false when the
  // budget stopped it.
  bool draw(kernel::Generators& g, frame::Budget& budget, std::int64_t& above,
            std::int64_t& below);

 private:
  const PooledRuns& runs_;
  bool pick_x_;                       // the values picked are x's (else y's)
  std::uint32_t picks_;
  std::vector<std::int32_t> pool_;    // the run of each pooled value
  std::vector<std::uint32_t> swaps_;  // where each pick came from
  std::vector<std::int32_t> picked_;  // per run, its values picked
};

}  // namespace tarvik::smirnov
