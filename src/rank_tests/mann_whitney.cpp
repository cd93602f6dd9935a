#include "rank_tests/mann_whitney.hpp"

#include "kernel/ranking.hpp"
#include "kernel/tolerance.hpp"

namespace tarvik::rank_tests {

RankSumTails::RankSumTails(double w, std::size_t n1, std::size_t n) {
  const double tol = kernel::statistic_tolerance();
  lower_ = w + tol;
  upper_ = w - tol;
  expected_ = (static_cast<double>(n) + 1) * (static_cast<double>(n1) * 0.5);
  distance_ = std::fabs(w - expected_) - tol;
}

RankSumTails::Share RankSumTails::two_sided_share(double smin, double smax) const {
  const bool low = two_sided(smin);
  const bool high = two_sided(smax);
  if (!low && !high) return Share::none;
  if (two_sided(expected_) || (smax <= expected_ && high) || (smin >= expected_ && low)) {
    return Share::all;
  }
  return Share::some;
}

std::vector<double> pooled_mid_ranks(std::span<const double> first, std::span<const double> second) {
  std::vector<double> pool(first.begin(), first.end());
  pool.insert(pool.end(), second.begin(), second.end());
  std::vector<double> ranks(pool.size());
  kernel::mid_ranks(pool, ranks);
  return ranks;
}

double rank_sum(std::span<const double> ranks, std::size_t n1) {
  double w = 0;
  for (std::size_t i = 0; i < n1; ++i) w += ranks[i] + 1;
  return w;
}

}  // namespace tarvik::rank_tests
