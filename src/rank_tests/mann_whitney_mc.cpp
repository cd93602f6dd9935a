/*
 * Estimates rank-sum tails by simulation: each draw shuffles the pooled ranks, sums the first n1
 * and tallies that sum against w, until the draws or the budget run out.
 */
#include <utility>
#include <vector>

#include "kernel/sampling.hpp"
#include "rank_tests/mann_whitney.hpp"

namespace tarvik::rank_tests {

RankSumDraw::RankSumDraw(std::vector<double> pooled_values, std::size_t n1)
    : value_(std::move(pooled_values)), n1_(n1), permutation_(value_.size()) {}

double RankSumDraw::draw(kernel::Generators& g) {
  kernel::random_permutation(g, static_cast<std::int32_t>(value_.size()), permutation_, scratch_);
  double s = 0;
  // The permutation's first n1 entries are distinct indices, so no value is taken twice; n1 = 0
  // gives 0.
  for (std::size_t i = 0; i < n1_; ++i) s += value_[static_cast<std::size_t>(permutation_[i])];
  return s;
}

std::uint64_t RankSumDraw::bytes(std::uint64_t n) {
  // The values, the permutation, and the sort's keys and order, twice each.
  return n * (sizeof(double) + sizeof(std::int32_t) + 2 * sizeof(std::uint64_t) +
              2 * sizeof(std::uint32_t));
}

RankSumDraws mann_whitney_mc(kernel::Generators& g, std::span<const double> first,
                             std::span<const double> second, double w, std::int32_t draws,
                             frame::Budget& budget) {
  RankSumDraws run;
  const std::size_t n1 = first.size();
  std::vector<double> value = pooled_mid_ranks(first, second);
  // Raises every sum of n1 values by n1, so w must count ranks from the same start.
  for (double& v : value) v += 1;
  const std::size_t n = value.size();
  const RankSumTails tails(w, n1, n);

  RankSumDraw sample(std::move(value), n1);
  for (std::int32_t draw = 0; draw < draws; ++draw) {
    // Checked before drawing, so a stopped run still returns the tallies of its completed draws.
    if (budget.check()) {
      run.ending = budget.ending();
      return run;
    }
    tails.count(sample.draw(g), run.tallies);
  }
  return run;
}

}  // namespace tarvik::rank_tests
