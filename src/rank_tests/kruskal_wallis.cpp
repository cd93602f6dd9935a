/*
 * Computes H from group rank sums and drives the exact and Monte Carlo tests built on it.
 * Everything that depends only on group sizes and ties is worked out once in the constructor, so a
 * rearrangement costs one pass over its rank sums. A random draw permutes positions, sums the
 * ranks group by group into reused storage and passes those sums to the same statistic.
 */
#include "rank_tests/kruskal_wallis.hpp"

#include "kernel/tolerance.hpp"
#include "rank_tests/draws.hpp"

namespace tarvik::rank_tests {

KwStatistic::KwStatistic(std::span<const std::int32_t> sizes, std::span<const std::int32_t> ties)
    : sizes_(sizes.begin(), sizes.end()) {
  for (std::int32_t size : sizes) n_ += size;
  const double n = static_cast<double>(n_);
  scale_ = 12.0 / ((n + 1.0) * n);
  offset_ = (n + 1.0) * 3.0;
  tied_ = !ties.empty();
  if (tied_) {
    double t_sum = 0;
    for (std::int32_t tie : ties) {
      // Cubed as a double, since a 32-bit t * t * t would overflow from t = 1291.
      const double t = tie;
      t_sum = t_sum + (t * t * t - t);
    }
    // For N = 4 with one tied pair, T = 6 and the divisor is 1 - 6 / 60 = 0.9.
    correction_ = 1.0 - t_sum / (n * n * n - n);
  }
  // With every value tied the correction is 0 / 0; with no values the scale
  // is 12 / 0. Neither carries evidence against the null hypothesis.
  no_evidence_ = n_ == 0 || (ties.size() == 1 && ties[0] == n_);
}

double KwStatistic::operator()(std::span<const double> rank_sums) const {
  if (no_evidence_) return 0;
  double q = 0;
  for (std::size_t g = 0; g < sizes_.size(); ++g) {
    // An empty group would add 0 / 0 and turn Q into NaN.
    if (sizes_[g] > 0) q = q + rank_sums[g] * rank_sums[g] / sizes_[g];
  }
  return of_q(q);
}

// Undoes of_q step by step in reverse. For N = 4 without ties, H = 0 gives (0 + 15) / 0.6 = 25.
double KwStatistic::q_at(double h) const {
  if (tied_) h = h * correction_;
  return (h + offset_) / scale_;
}

double KwStatistic::of_q(double q) const {
  if (no_evidence_) return 0;
  double h = scale_ * q - offset_;
  if (tied_) h = h / correction_;
  return h;
}

double kw_statistic(std::span<const double> ranks, std::span<const std::int32_t> sizes,
                    std::span<const std::int32_t> ties) {
  std::vector<double> sums(sizes.size(), 0.0);
  std::size_t i = 0;
  for (std::size_t g = 0; g < sizes.size(); ++g) {
    double sum = 0;
    // The index i runs on across groups, so ranks must hold at least as many values as the sizes
    // add up to.
    for (std::int32_t j = 0; j < sizes[g]; ++j) sum = sum + (ranks[i++] + 1.0);
    sums[g] = sum;
  }
  return KwStatistic(sizes, ties)(sums);
}

TallyOutcome kw_exact_search(const KwProblem& problem, frame::Budget& budget) {
  TallyOutcome outcome = kw_exact_by_rank_sums(problem, budget);
  if (!problem.enumerate_otherwise || !gave_way(outcome.ending)) return outcome;
  // The enumeration's outcome replaces the first one whole, so partial tallies are never mixed.
  return kw_exact_enumerate(problem, budget);
}

namespace {

constexpr std::size_t kStepsPerTick = std::size_t{1} << 16;

}  // namespace

// The ranks and sizes are held as spans, so the problem's arrays must outlive the draw.
KwDraw::KwDraw(const KwProblem& problem)
    : ranks_(problem.ranks),
      sizes_(problem.sizes),
      statistic_(problem.sizes, problem.ties),
      threshold_(problem.observed - kernel::statistic_tolerance()),
      permutation_(problem.ranks.size()),
      sums_(problem.sizes.size(), 0.0) {}

bool KwDraw::operator()(kernel::Generators& generators, frame::Budget* budget) {
  const std::size_t n = ranks_.size();
  const bool watched = watch_permutation(scratch_, n, budget);
  if (!kernel::random_permutation(generators, static_cast<std::int32_t>(n), permutation_,
                                  scratch_)) {
    return false;
  }
  // An unwatched draw counts its n steps at once; a watched one counts them in the loop below.
  if (budget && !watched && budget->tick(n)) return false;
  std::size_t i = 0;
  for (std::size_t g = 0; g < sizes_.size(); ++g) {
    double sum = 0;
    for (std::int32_t j = 0; j < sizes_[g]; ++j) {
      sum = sum + (ranks_[static_cast<std::size_t>(permutation_[i++])] + 1.0);
      if (watched && i % kStepsPerTick == 0 && budget->tick(kStepsPerTick)) return false;
    }
    sums_[g] = sum;
  }
  return statistic_(sums_) >= threshold_;
}

TallyOutcome kw_monte_carlo(const KwProblem& problem, std::int32_t draws,
                            kernel::Generators& generators, frame::Budget& budget) {
  KwDraw draw(problem);
  return legacy_draws(draw, draws, generators, budget);
}

}  // namespace tarvik::rank_tests
