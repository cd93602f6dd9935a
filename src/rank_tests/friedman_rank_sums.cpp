// The exact Friedman test by counting column sums instead of visiting
// combinations.
//
// Why: S depends on a combination only through the treatments' rank sums,
// and doubled mid-ranks are integers, so the combinations can be counted by
// their vectors of doubled column sums, block after block. Every block is
// rearranged by all k! permutations alike, so the count of a vector is the
// same for each ordering of its entries: the state is the sorted vector,
// carrying the number of combinations of all its orderings. A block adds each
// distinct arrangement of its ranks to every state (an arrangement of a block
// with ties stands for the product of t! permutations), and the sums are
// sorted again. The cost is the number of sorted vectors times the
// arrangements of a block: a few thousand vectors for k = 5, b = 6, so the
// order of the caller's table plays no part and the table is not read.
//
// The same decisions as the enumeration: at the end S is computed by the same
// routine from the same column sums (halves of the integer keys). Its sum of
// squared deviations adds multiples of 1/4 far below 2^51, which a double
// holds exactly in any order, so the sorted order gives the S of every
// ordering to the last bit; inputs too large for that are left to the
// enumeration.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/tolerance.hpp"
#include "rank_tests/friedman.hpp"
#include "rank_tests/rank_sum_states.hpp"

namespace tarvik::rank_tests {
namespace {

constexpr std::uint64_t kArrangementsPerClockRead = 1024;

// Whether the column sums fit the keys and every S is exact in any order of
// the treatments: doubled sums below 2^32, and four times the largest sum of
// squared deviations, k (b (k - 1) / 2)^2, below 2^53.
bool within_exact_range(std::int32_t b, std::int32_t k) {
  const double blocks = b, treatments = k;
  if (2.0 * treatments * blocks >= 0x1p32) return false;
  const double deviation = blocks * (treatments - 1.0) / 2.0;
  return 4.0 * treatments * deviation * deviation < 0x1p53;
}

// The number of permutations that give each distinct arrangement of a sorted
// block, the product of t! over its groups of equal ranks, as factor x
// 2^exponent: past 2^53 (a tie of 19 values or more) the factor is brought
// back below 1, so that counts times it stay within the range of a double.
struct Repeats {
  double factor = 1;
  std::int64_t exponent = 0;
};

Repeats repeats(const std::vector<std::uint32_t>& sorted) {
  Repeats r;
  std::size_t run = 1;
  for (std::size_t i = 1; i <= sorted.size(); ++i) {
    if (i < sorted.size() && sorted[i] == sorted[i - 1]) {
      ++run;
      r.factor *= static_cast<double>(run);
      if (r.factor >= 0x1p53) {
        int e = 0;
        r.factor = std::frexp(r.factor, &e);
        r.exponent += e;
      }
    } else {
      run = 1;
    }
  }
  return r;
}

}  // namespace

TallyOutcome friedman_exact_by_rank_sums(const FriedmanProblem& problem, frame::Budget& budget) {
  TallyOutcome outcome;
  if (!within_exact_range(problem.b, problem.k)) {
    outcome.ending = frame::Ending::refused(
        frame::kStatusLimit,
        "The column sums of %d blocks of %d treatments pass the range in which the exact "
        "search computes S exactly.",
        problem.b, problem.k);
    return outcome;
  }
  const FriedmanStatistic statistic(problem.ranks, problem.b, problem.k, problem.ties);
  const double threshold = problem.observed - kernel::statistic_tolerance();
  const auto width = static_cast<std::size_t>(problem.k);
  const auto blocks = static_cast<std::size_t>(problem.b);
  const std::uint64_t memory_ceiling = budget.memory_ceiling();

  StateLayer current(width), next(width);
  std::vector<std::uint32_t> key(width, 0);
  current.watch(budget);
  next.watch(budget);
  auto stopped = [&] {
    outcome.ending = budget.ending();
    return outcome;
  };
  auto past_ceiling = [&] {
    if (budget.stopped()) return stopped();
    outcome.ending = frame::Ending::memory(bytes_wanted(current, next));
    return outcome;
  };
  if (!current.add(key.data(), 1.0, memory_ceiling)) return past_ceiling();

  // The budget is tested before every arrangement is added to a state; the
  // clock is read at the first test and then every 1024.
  frame::PacedCheck paced(budget, kArrangementsPerClockRead);
  std::vector<std::uint32_t> block(width), arrangement(width);
  for (std::size_t j = 0; j < blocks; ++j) {
    budget.set_fraction(static_cast<double>(j) / static_cast<double>(blocks));
    for (std::size_t i = 0; i < width; ++i) {
      block[i] = static_cast<std::uint32_t>(2.0 * problem.ranks[j * width + i]);
    }
    std::sort(block.begin(), block.end());
    const Repeats ways = repeats(block);
    next.clear();
    next.scale = current.scale + ways.exponent;
    const std::uint64_t held = current.bytes();
    const std::uint64_t room = memory_ceiling > held ? memory_ceiling - held : 0;
    for (std::size_t e = 0; e < current.size(); ++e) {
      const std::uint32_t* from = current.key(e);
      const double count = current.count(e) * ways.factor;
      arrangement = block;
      do {
        if (paced.check()) return stopped();
        for (std::size_t i = 0; i < width; ++i) key[i] = from[i] + arrangement[i];
        // Sorting by insertion: k is small and the sums nearly in order.
        for (std::size_t i = 1; i < width; ++i) {
          for (std::size_t h = i; h > 0 && key[h - 1] > key[h]; --h) std::swap(key[h - 1], key[h]);
        }
        if (!next.add_soon(key.data(), count, room)) return past_ceiling();
      } while (std::next_permutation(arrangement.begin(), arrangement.end()));
    }
    if (!next.flush(room)) return past_ceiling();
    std::swap(current, next);
    current.rescale();
  }

  std::vector<double> sums(width);
  Tally& tally = outcome.tally;
  for (std::size_t e = 0; e < current.size(); ++e) {
    if (paced.check()) return stopped();
    const double count = current.count(e);
    const std::uint32_t* sorted = current.key(e);
    for (std::size_t i = 0; i < width; ++i) sums[i] = static_cast<double>(sorted[i]) * 0.5;
    tally.add(count, statistic(sums) >= threshold ? count : 0.0, current.scale);
  }
  return outcome;
}

}  // namespace tarvik::rank_tests
