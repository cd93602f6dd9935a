#include <vector>

#include "kernel/sampling.hpp"
#include "rank_tests/mann_whitney.hpp"

namespace tarvik::rank_tests {

RankSumDraws mann_whitney_mc(kernel::Generators& g, std::span<const double> first,
                             std::span<const double> second, double w, std::int32_t draws,
                             const frame::TimeBudget& budget) {
  RankSumDraws run;
  const std::size_t n1 = first.size();
  std::vector<double> value = pooled_mid_ranks(first, second);
  for (double& v : value) v += 1;
  const std::size_t n = value.size();
  const RankSumTails tails(w, n1, n);

  std::vector<std::int32_t> permutation(n);
  kernel::PermutationScratch scratch;
  for (std::int32_t draw = 0; draw < draws; ++draw) {
    if (budget.exceeded(&run.elapsed)) {
      run.timed_out = true;
      return run;
    }
    kernel::random_permutation(g, static_cast<std::int32_t>(n), permutation, scratch);
    double s = 0;
    for (std::size_t i = 0; i < n1; ++i) s += value[static_cast<std::size_t>(permutation[i])];
    tails.count(s, run.tallies);
  }
  return run;
}

}  // namespace tarvik::rank_tests
