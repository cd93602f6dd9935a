#include "goodness_of_fit/chisq_mc.hpp"

#include <vector>

#include "frame/counts.hpp"
#include "goodness_of_fit/chisq_statistic.hpp"
#include "kernel/sampling.hpp"
#include "kernel/tolerance.hpp"

namespace tarvik::gof {

FitDraws chisq_mc(kernel::Generators& g, std::span<const double> observed,
                  std::span<const double> proportions, std::int32_t draws,
                  const frame::TimeBudget& budget) {
  FitDraws run;
  run.statistic = chisq_statistic(observed, proportions);
  const double reach = run.statistic - kernel::statistic_tolerance();
  double total = 0;
  for (double o : observed) total += o;
  const std::int32_t n = frame::to_count(total);

  std::vector<double> sample(observed.size());
  for (std::int32_t draw = 0; draw < draws; ++draw) {
    if (budget.exceeded(&run.elapsed)) {
      run.timed_out = true;
      return run;
    }
    kernel::multinomial_draw(g, n, proportions, sample);
    run.draws += 1;
    if (chisq_statistic(sample, proportions) >= reach) run.extreme += 1;
  }
  return run;
}

}  // namespace tarvik::gof
