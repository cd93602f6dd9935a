#include "rank_tests/kruskal_wallis.hpp"

#include <numeric>

#include "frame/state.hpp"
#include "kernel/sampling.hpp"
#include "kernel/tolerance.hpp"

namespace tarvik::rank_tests {
namespace {

constexpr std::uint32_t kCandidatesPerClockRead = 64;

}  // namespace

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

Tally kw_exact_walk(std::span<const double> ranks, std::span<const std::int32_t> sizes,
                    std::span<const std::int32_t> ties, double observed,
                    const frame::TimeBudget& budget) {
  Tally tally;
  if (sizes.empty()) return tally;
  const KwStatistic statistic(sizes, ties);
  const double threshold = observed - kernel::statistic_tolerance();
  const std::size_t last = sizes.size() - 1;

  // Rank sums are sums of halves well inside the exact range of a double, so
  // the last group's sum is the pooled sum less the others, exactly.
  double pooled = 0;
  for (double r : ranks) pooled = pooled + (r + 1.0);
  std::vector<double> sums(sizes.size(), 0.0);
  auto count = [&] {
    tally.total += 1;
    if (statistic(sums) >= threshold) tally.extreme += 1;
  };

  // The groups that choose their positions: an empty group takes none, and
  // the last group takes what remains.
  std::vector<std::size_t> choosers;
  for (std::size_t g = 0; g < last; ++g) {
    if (sizes[g] > 0) choosers.push_back(g);
  }
  if (choosers.empty()) {
    sums[last] = pooled;
    count();
    return tally;
  }

  // One level per chosen position. Level s picks index idx[s] into the list
  // of positions left free by the earlier groups; within a group the indices
  // increase. free_lists[c] is the free list of chooser c.
  std::vector<std::size_t> slot_chooser, slot_in_group;
  for (std::size_t c = 0; c < choosers.size(); ++c) {
    for (std::int32_t t = 0; t < sizes[choosers[c]]; ++t) {
      slot_chooser.push_back(c);
      slot_in_group.push_back(static_cast<std::size_t>(t));
    }
  }
  const std::size_t levels = slot_chooser.size();
  std::vector<std::vector<std::int32_t>> free_lists(choosers.size());
  free_lists[0].resize(ranks.size());
  std::iota(free_lists[0].begin(), free_lists[0].end(), 0);
  std::vector<std::size_t> idx(levels, 0);
  std::vector<double> group_sum(levels, 0.0);  // running sum within the group
  std::vector<double> assigned(choosers.size(), 0.0);  // sums of choosers 0..c

  // The budget is tested before every candidate, but the clock is read only
  // at the first and then at every 64th: a few microseconds apart, far below
  // its millisecond ticks, while reading it costs more than a candidate.
  frame::PacedBudget paced(budget, kCandidatesPerClockRead);
  std::size_t s = 0;
  for (;;) {
    const std::size_t c = slot_chooser[s];
    const std::size_t t = slot_in_group[s];
    const std::size_t g = choosers[c];
    const auto need = static_cast<std::size_t>(sizes[g]);
    const std::vector<std::int32_t>& list = free_lists[c];
    // A candidate that leaves too few positions to fill the group would only
    // lead to branches that count nothing.
    if (idx[s] + (need - t) > list.size()) {
      if (s == 0) break;
      --s;
      ++idx[s];
      continue;
    }
    if (paced.check()) break;
    const double before = t == 0 ? 0.0 : group_sum[s - 1];
    group_sum[s] = before + (ranks[static_cast<std::size_t>(list[idx[s]])] + 1.0);
    if (t + 1 < need) {
      idx[s + 1] = idx[s] + 1;
      ++s;
      continue;
    }
    sums[g] = group_sum[s];
    assigned[c] = (c == 0 ? 0.0 : assigned[c - 1]) + sums[g];
    if (c + 1 == choosers.size()) {
      sums[last] = pooled - assigned[c];
      count();
      ++idx[s];
      continue;
    }
    // The group is full: the next group chooses among the positions left.
    std::vector<std::int32_t>& next = free_lists[c + 1];
    next.clear();
    std::size_t chosen = s + 1 - need;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (chosen <= s && idx[chosen] == i) {
        ++chosen;
      } else {
        next.push_back(list[i]);
      }
    }
    ++s;
    idx[s] = 0;
  }
  return tally;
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
