// The reference Kruskal-Wallis search: every assignment of the pooled
// positions to the groups, visited one by one. It is the oracle of the
// rank-sum search and its fallback where that would need too much memory.
#include <numeric>

#include "kernel/tolerance.hpp"
#include "rank_tests/kruskal_wallis.hpp"

namespace tarvik::rank_tests {
namespace {

constexpr std::uint32_t kCandidatesPerClockRead = 64;

}  // namespace

TallyOutcome kw_exact_enumerate(const KwProblem& problem, frame::Budget& budget) {
  TallyOutcome outcome;
  Tally& tally = outcome.tally;
  const std::span<const double> ranks = problem.ranks;
  const std::span<const std::int32_t> sizes = problem.sizes;
  if (sizes.empty()) return outcome;
  const KwStatistic statistic(sizes, problem.ties);
  const double threshold = problem.observed - kernel::statistic_tolerance();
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
    return outcome;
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
  frame::PacedCheck paced(budget, kCandidatesPerClockRead);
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
    if (paced.check()) {
      outcome.ending = budget.ending();
      break;
    }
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
  return outcome;
}

}  // namespace tarvik::rank_tests
