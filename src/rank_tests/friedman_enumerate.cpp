// The reference Friedman search: every combination of the caller's table rows
// over the blocks, visited one by one. It is the oracle of the rank-sum
// search and its fallback where that would need too much memory.
#include "kernel/tolerance.hpp"
#include "rank_tests/friedman.hpp"

namespace tarvik::rank_tests {
namespace {

constexpr std::uint64_t kStepsPerClockRead = 256;

}  // namespace

TallyOutcome friedman_exact_enumerate(const FriedmanProblem& problem, frame::Budget& budget) {
  TallyOutcome outcome;
  Tally& tally = outcome.tally;
  const std::span<const double> ranks = problem.ranks;
  const std::int32_t b = problem.b, k = problem.k;
  const double* table = problem.table;
  const std::uint64_t rows = problem.rows;
  const FriedmanStatistic statistic(ranks, b, k, problem.ties);
  const double threshold = problem.observed - kernel::statistic_tolerance();
  const auto width = static_cast<std::size_t>(k);
  const auto blocks = static_cast<std::size_t>(b);
  std::vector<double> sums(width, 0.0);
  auto count = [&] {
    tally.total += 1;
    if (statistic(sums) >= threshold) tally.extreme += 1;
  };
  if (blocks == 0) {
    count();
    return outcome;
  }

  // Entry i of block j rearranged by table row m.
  auto rearranged = [&](std::size_t j, std::uint64_t m, std::size_t i) {
    const auto position = static_cast<std::size_t>(static_cast<std::int32_t>(table[m * width + i]) - 1);
    return ranks[j * width + position];
  };
  // partial[j] holds the column sums of blocks 0..j-1 as rearranged so far;
  // row[j] is the table row that block j currently takes.
  std::vector<double> partial((blocks + 1) * width, 0.0);
  std::vector<std::uint64_t> row(blocks, 0);

  // The budget is tested on entering every block, but the clock is read only
  // at the first and then once some 256 steps (entries and combinations) have
  // passed since the last reading: microseconds apart, far below its
  // millisecond ticks, while reading it costs more than a combination.
  frame::PacedCheck paced(budget, kStepsPerClockRead);

  std::size_t j = 0;
  if (paced.check()) {
    outcome.ending = budget.ending();
    return outcome;
  }
  for (;;) {
    if (j + 1 == blocks) {
      const double* above = partial.data() + j * width;
      for (std::uint64_t m = 0; m < rows; ++m) {
        for (std::size_t i = 0; i < width; ++i) sums[i] = above[i] + rearranged(j, m, i);
        count();
      }
      paced.count(rows);
      for (;;) {
        if (j == 0) return outcome;
        --j;
        if (++row[j] < rows) break;
      }
    }
    for (std::size_t i = 0; i < width; ++i) {
      partial[(j + 1) * width + i] = partial[j * width + i] + rearranged(j, row[j], i);
    }
    ++j;
    if (paced.check()) {
      outcome.ending = budget.ending();
      return outcome;
    }
    row[j] = 0;
  }
}

}  // namespace tarvik::rank_tests
