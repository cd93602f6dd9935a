// The exact Kruskal-Wallis test by counting rank sums instead of visiting
// assignments.
//
// Why: H depends on an assignment only through the groups' rank sums, and
// doubled mid-ranks are integers, so the assignments can be counted by their
// vectors of doubled rank sums. The positions are placed one at a time in
// ascending rank; the state after i of them is, per group, its fill and its
// doubled rank sum, and each state carries the number of assignments of the
// first i positions that reach it (each position one equally weighted choice,
// so ties count exactly as in the enumeration). Groups of equal size are
// interchangeable: their (fill, sum) pairs are kept sorted, which merges up
// to m! orderings of m such groups into one state, and a placement into one
// of several identical groups is counted once with their number as weight.
// The cost is the number of states, polynomial in the group sizes for a fixed
// number of groups: about 3e5 at the widest layer for three groups of 10.
//
// The same decisions as the enumeration: at the end H is computed by the same
// routine from the same rank sums (halves of the integer keys, exact in a
// double), in the caller's group order, and compared with the same threshold.
// A state stands for every ordering of its equal-size groups, whose H can
// differ in the last bits from the order of summation; where the H of the
// state lies so close to the threshold that the orderings could decide
// differently, each ordering is decided on its own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "frame/call.hpp"
#include "kernel/tolerance.hpp"
#include "rank_tests/kruskal_wallis.hpp"
#include "rank_tests/rank_sum_states.hpp"

namespace tarvik::rank_tests {
namespace {

// A key packs a group's doubled rank sum above its fill: the sum of doubled
// ranks of 1000 values is at most 1001000 < 2^20 and a fill at most 1000.
constexpr int kFillBits = 10;
constexpr std::uint32_t kFillMask = (1u << kFillBits) - 1;
constexpr std::uint32_t kSumLimit = 1u << (32 - kFillBits);

constexpr std::uint64_t kTransitionsPerClockRead = 1024;

// A group that takes part (size > 0), and where it stands in the caller's
// order.
struct Group {
  std::int32_t size;
  std::size_t caller;
};

// The groups in the order of the keys: by size, so that groups of one size
// stand together. class_end[g] is one past the last group of g's size.
struct Layout {
  std::vector<Group> groups;
  std::vector<std::size_t> class_end;

  explicit Layout(std::span<const std::int32_t> sizes) {
    for (std::size_t g = 0; g < sizes.size(); ++g) {
      if (sizes[g] > 0) groups.push_back({sizes[g], g});
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.size < b.size; });
    class_end.resize(groups.size());
    for (std::size_t g = groups.size(); g-- > 0;) {
      const bool last = g + 1 == groups.size() || groups[g + 1].size != groups[g].size;
      class_end[g] = last ? g + 1 : class_end[g + 1];
    }
  }
};

// The doubled mid-ranks 2 (r + 1) in ascending order; false when one is not a
// whole number (mid-ranks are means of whole positions, so this does not
// happen) or their total does not fit a key.
bool doubled_ranks(std::span<const double> ranks, std::vector<std::uint32_t>& out) {
  out.clear();
  std::uint64_t total = 0;
  for (double r : ranks) {
    const double d = 2.0 * (r + 1.0);
    if (!(d >= 0 && d < kSumLimit) || d != std::floor(d)) return false;
    out.push_back(static_cast<std::uint32_t>(d));
    total += out.back();
  }
  if (total >= kSumLimit) return false;
  std::sort(out.begin(), out.end());
  return true;
}

// How far the H of one ordering of a state's groups can lie from that of
// another: each of the k quotients and sums, the product, the difference and
// the division round by at most one unit in the last place, taken twice over.
double ordering_spread(const KwStatistic& statistic, std::span<const double> sums, double h,
                       std::size_t groups) {
  if (!statistic.carries_evidence()) return 0;  // H is 0 for every ordering
  const double u = 0x1p-53;
  const double n = static_cast<double>(statistic.elements());
  double q = 0;
  for (double s : sums) q += s * s;  // at least Q: every group size is 1 or more
  const double scaled = 12.0 / ((n + 1.0) * n) * q + (n + 1.0) * 3.0;
  const double correction = statistic.correction();
  return 2.0 * ((2.0 * static_cast<double>(groups) + 6.0) * u * scaled / correction +
                4.0 * u * std::fabs(h));
}

// Advances the groups' keys to the next ordering within each class of equal
// size (every class ascending at the start); false after the last.
bool next_ordering(std::vector<std::uint32_t>& keys, const Layout& layout) {
  std::size_t begin = 0;
  while (begin < keys.size()) {
    const std::size_t end = layout.class_end[begin];
    if (std::next_permutation(keys.begin() + static_cast<std::ptrdiff_t>(begin),
                              keys.begin() + static_cast<std::ptrdiff_t>(end))) {
      return true;
    }
    begin = end;
  }
  return false;
}

}  // namespace

ExactOutcome kw_exact_by_rank_sums(const KwProblem& problem, const frame::TimeBudget& budget,
                                   std::uint64_t memory_ceiling) {
  ExactOutcome outcome;
  if (problem.sizes.empty()) return outcome;
  std::vector<std::uint32_t> doubled;
  if (!doubled_ranks(problem.ranks, doubled)) {
    outcome.end = SearchEnd::past_memory_ceiling;
    return outcome;
  }
  const KwStatistic statistic(problem.sizes, problem.ties);
  const double threshold = problem.observed - kernel::statistic_tolerance();
  const Layout layout(problem.sizes);
  const std::size_t width = layout.groups.size();

  StateLayer current(width), next(width);
  std::vector<std::uint32_t> key(width, 0);
  if (!current.add(key.data(), 1.0, memory_ceiling)) {
    outcome.end = SearchEnd::past_memory_ceiling;
    return outcome;
  }

  // The budget is tested before every state is expanded; the clock is read
  // at the first test and then once some thousand placements have been made.
  frame::PacedBudget paced(budget, kTransitionsPerClockRead);
  for (const std::uint32_t rank : doubled) {
    next.clear();
    const std::uint64_t held = current.bytes();
    const std::uint64_t room = memory_ceiling > held ? memory_ceiling - held : 0;
    const std::uint32_t step = (rank << kFillBits) + 1;
    for (std::size_t s = 0; s < current.size(); ++s) {
      if (paced.check()) {
        outcome.end = SearchEnd::timed_out;
        return outcome;
      }
      const std::uint32_t* from = current.key(s);
      const double count = current.count(s);
      std::size_t run_start = 0;
      for (std::size_t g = 0; g < width; ++g) {
        const std::size_t end = layout.class_end[g];
        if (g == 0 || layout.class_end[g - 1] != end || from[g - 1] != from[g]) run_start = g;
        // Of a run of identical groups only the last takes the position: it
        // stays in order by moving right past smaller keys.
        if (g + 1 < end && from[g + 1] == from[g]) continue;
        if (static_cast<std::int32_t>(from[g] & kFillMask) == layout.groups[g].size) continue;
        std::copy(from, from + width, key.begin());
        key[g] += step;
        for (std::size_t h = g; h + 1 < end && key[h] > key[h + 1]; ++h) std::swap(key[h], key[h + 1]);
        const double ways = static_cast<double>(g - run_start + 1);
        if (!next.add(key.data(), count * ways, room)) {
          outcome.end = SearchEnd::past_memory_ceiling;
          return outcome;
        }
        paced.count(1);
      }
    }
    std::swap(current, next);
    current.rescale();
  }

  // Every position is placed: each state is a vector of rank sums.
  std::vector<double> sums(problem.sizes.size(), 0.0);
  auto statistic_of = [&](const std::uint32_t* keys) {
    for (std::size_t g = 0; g < width; ++g) {
      sums[layout.groups[g].caller] = static_cast<double>(keys[g] >> kFillBits) * 0.5;
    }
    return statistic(sums);
  };
  Tally& tally = outcome.tally;
  for (std::size_t s = 0; s < current.size(); ++s) {
    const std::uint32_t* keys = current.key(s);
    const double count = current.count(s);
    tally.total += count;
    const double h = statistic_of(keys);
    const double spread = ordering_spread(statistic, sums, h, width);
    if (h >= threshold + spread) {
      tally.extreme += count;
    } else if (h >= threshold - spread) {
      // Every ordering of the state's equal-size groups reaches the state
      // as often as any other.
      std::vector<std::uint32_t> ordering(keys, keys + width);
      double orderings = 0, reaching = 0;
      do {
        if (paced.check()) {
          outcome.end = SearchEnd::timed_out;
          return outcome;
        }
        orderings += 1;
        if (statistic_of(ordering.data()) >= threshold) reaching += 1;
      } while (next_ordering(ordering, layout));
      tally.extreme += count / orderings * reaching;
    }
  }
  return outcome;
}

}  // namespace tarvik::rank_tests
