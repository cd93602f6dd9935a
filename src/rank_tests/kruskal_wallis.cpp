#include "rank_tests/kruskal_wallis.hpp"

#include "frame/state.hpp"
#include "kernel/sampling.hpp"
#include "kernel/tolerance.hpp"

namespace tarvik::rank_tests {
void clear_tallies() {
  frame::LibraryState& s = frame::state();
  s.accum_total = 0;
  s.accum_extreme = 0;
}

void deliver(const frame::Call& call, const Tally& tally, double observed, double* results) {
  frame::LibraryState& s = frame::state();
  s.accum_total = tally.total;
  s.accum_extreme = tally.extreme;
  call.copy_out();
  results[0] = s.accum_extreme / s.accum_total;
  results[1] = observed;
}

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
      const double t = tie;
      t_sum = t_sum + (t * t * t - t);
    }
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
    if (sizes_[g] > 0) q = q + rank_sums[g] * rank_sums[g] / sizes_[g];
  }
  return of_q(q);
}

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
    for (std::int32_t j = 0; j < sizes[g]; ++j) sum = sum + (ranks[i++] + 1.0);
    sums[g] = sum;
  }
  return KwStatistic(sizes, ties)(sums);
}

ExactOutcome kw_exact_search(const KwProblem& problem, const frame::TimeBudget& budget,
                             std::uint64_t memory_ceiling) {
  const ExactOutcome outcome = kw_exact_by_rank_sums(problem, budget, memory_ceiling);
  if (outcome.end != SearchEnd::past_memory_ceiling) return outcome;
  return kw_exact_enumerate(problem, budget, memory_ceiling);
}

Tally kw_monte_carlo(std::span<const double> ranks, std::span<const std::int32_t> sizes,
                     std::span<const std::int32_t> ties, double observed, std::int32_t draws,
                     kernel::Generators& generators, const frame::TimeBudget& budget) {
  Tally tally;
  const KwStatistic statistic(sizes, ties);
  const double threshold = observed - kernel::statistic_tolerance();
  std::vector<std::int32_t> permutation(ranks.size());
  kernel::PermutationScratch scratch;
  std::vector<double> sums(sizes.size(), 0.0);
  for (std::int32_t draw = 0; draw < draws; ++draw) {
    if (budget.check()) break;
    kernel::random_permutation(generators, static_cast<std::int32_t>(ranks.size()), permutation,
                               scratch);
    // Entry i of the permuted ranks is the rank of pooled position
    // permutation[i]; consecutive entries form the groups.
    std::size_t i = 0;
    for (std::size_t g = 0; g < sizes.size(); ++g) {
      double sum = 0;
      for (std::int32_t j = 0; j < sizes[g]; ++j) {
        sum = sum + (ranks[static_cast<std::size_t>(permutation[i++])] + 1.0);
      }
      sums[g] = sum;
    }
    tally.total += 1;
    if (statistic(sums) >= threshold) tally.extreme += 1;
  }
  return tally;
}

}  // namespace tarvik::rank_tests
