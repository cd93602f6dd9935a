/*
 * Tests multinomial count vectors, drawn under given proportions, against the observed chi-square
 * less a tolerance. chisq_mc draws whole vectors in a loop and tallies them, while FitDraw works
 * out conditional shares once and then fills one vector per call. Both pass each finished vector
 * to a FitReach, which holds only a view of the proportions.
 */
#include "goodness_of_fit/chisq_mc.hpp"

#include <algorithm>
#include <vector>

#include "frame/counts.hpp"
#include "goodness_of_fit/binomial_draw.hpp"
#include "goodness_of_fit/chisq_statistic.hpp"
#include "goodness_of_fit/tails.hpp"
#include "kernel/sampling.hpp"
#include "kernel/tolerance.hpp"

namespace tarvik::gof {

FitReach::FitReach(std::span<const double> observed, std::span<const double> proportions)
    : proportions_(proportions),
      observed_(chisq_statistic(observed, proportions)),
      reach_(observed_ - kernel::statistic_tolerance()) {}

// A NaN statistic on either side makes this false, so such a vector never counts as extreme.
bool FitReach::reached_by(std::span<const double> sample) const {
  return chisq_statistic(sample, proportions_) >= reach_;
}

FitDraws chisq_mc(kernel::Generators& g, std::span<const double> observed,
                  std::span<const double> proportions, std::int32_t draws, frame::Budget& budget) {
  FitDraws run;
  const FitReach reach(observed, proportions);
  run.statistic = reach.observed();
  double total = 0;
  for (double o : observed) total += o;
  const std::int32_t n = frame::to_count(total);

  std::vector<double> sample(observed.size());
  for (std::int32_t draw = 0; draw < draws; ++draw) {
    if (budget.check()) {
      run.ending = budget.ending();
      return run;
    }
    kernel::multinomial_draw(g, n, proportions, sample);
    run.draws += 1;
    if (reach.reached_by(sample)) run.extreme += 1;
  }
  return run;
}

FitDraw::FitDraw(std::span<const double> observed, std::span<const double> proportions)
    : reach_(observed, proportions),
      share_(proportions.size(), 1.0),
      rest_share_(proportions.size(), 0.0),
      sample_(observed.size()) {
  for (double o : observed) n_ += static_cast<std::int64_t>(o);
  const std::vector<double> tails = accurate_tails(proportions);
  // The last category keeps share 1 and rest 0, since it takes whatever is left. Proportions 0.2,
  // 0.3, 0.5 have tails 1, 0.8, 0.5, so the shares are 0.2, 0.375, 1.
  for (std::size_t i = 0; i + 1 < proportions.size(); ++i) {
    share_[i] = proportions[i] / tails[i];
    rest_share_[i] = tails[i + 1] / tails[i];
  }
}

bool FitDraw::operator()(kernel::Generators& g, frame::Budget& budget) {
  const std::size_t k = sample_.size();
  if (k == 0) return reach_.reached_by(sample_);
  std::int64_t left = n_;
  std::size_t i = 0;
  for (; i + 1 < k && left > 0; ++i) {
    const std::int64_t x = binomial_draw(g, left, share_[i], rest_share_[i], budget);
    if (budget.stopped()) return false;
    sample_[i] = static_cast<double>(x);
    left -= x;
  }
  // The loop may end early with no trials left. With 5 trials over four categories, draws of 2 and
  // 3 stop at i = 2: this writes 0 there and the fill clears the previous call's count after it.
  sample_[i] = static_cast<double>(left);
  std::fill(sample_.begin() + static_cast<std::ptrdiff_t>(i) + 1, sample_.end(), 0.0);
  return reach_.reached_by(sample_);
}

}  // namespace tarvik::gof
