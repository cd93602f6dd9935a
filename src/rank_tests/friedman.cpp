/*
 * Ranks the data within blocks, turns the column sums of the ranks into S, and tests S by exact
 * search or by random draws. rank_blocks comes first, as it yields both the rank matrix and the
 * ties that FriedmanStatistic needs. Rearranging ranks inside blocks changes neither the ties nor
 * the sum of squares, so one statistic object serves all arrangements of a problem. The exact
 * search counts column sums and may fall back on enumerating the caller's table; the draws reuse
 * the buffers of one FriedmanDraw.
 */
#include "rank_tests/friedman.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "frame/counts.hpp"
#include "kernel/log_gamma.hpp"
#include "kernel/ranking.hpp"
#include "kernel/sampling.hpp"
#include "kernel/tolerance.hpp"
#include "rank_tests/draws.hpp"

namespace tarvik::rank_tests {

FriedmanTies rank_blocks(std::span<const double> data, std::int32_t b, std::int32_t k,
                         std::span<double> ranks) {
  FriedmanTies ties;
  // Starts true and is cleared only by a block holding two different values, so no blocks, or
  // fewer than two treatments, leave it set and S becomes 0.
  ties.every_block_tied = true;
  const auto width = static_cast<std::size_t>(k);
  std::vector<double> block_ranks(width);
  std::vector<std::uint32_t> scratch;
  // Blocks without treatments hold nothing, however many there are.
  const std::size_t blocks = width == 0 ? 0 : static_cast<std::size_t>(b);
  for (std::size_t j = 0; j < blocks; ++j) {
    const auto block = data.subspan(j * width, width);
    kernel::mid_ranks(block, block_ranks, scratch);
    // A block {3, 1, 3} has 0-based mid-ranks 1.5, 0, 1.5 and is stored as 2.5, 1, 2.5.
    for (std::size_t i = 0; i < width; ++i) ranks[j * width + i] = block_ranks[i] + 1.0;
    const std::vector<std::int32_t> groups = kernel::tie_counts(block);
    ties.groups += static_cast<std::int64_t>(groups.size());
    // Wholly tied means a single tie group of size k: for k = 4, sizes {4} keep the flag, while
    // {2, 2} clear it.
    if (k >= 2 && !(groups.size() == 1 && groups[0] == k)) ties.every_block_tied = false;
  }
  return ties;
}

// For b = k = 3 without ties, centre_ is 6 and scale_ is 12 / 36 = 1/3. The sum of squares is 42,
// so denominator_ is 42 - 36 = 6 and (k - 1) / 6 gives the same 1/3: the tie-corrected form
// reduces to the plain one.
FriedmanStatistic::FriedmanStatistic(std::int32_t b, std::int32_t k, const FriedmanTies& ties,
                                     double sum_of_squares) {
  const double blocks = b;
  const double treatments = k;
  centre_ = (treatments + 1.0) * (blocks * 0.5);
  scale_ = 12.0 / (treatments * blocks * (treatments + 1.0));
  k_less_one_ = treatments - 1.0;
  denominator_ =
      sum_of_squares - blocks * 0.25 * treatments * ((treatments + 1.0) * (treatments + 1.0));
  tied_ = ties.groups != 0;
  no_evidence_ = ties.every_block_tied;
}

double FriedmanStatistic::operator()(std::span<const double> column_sums) const {
  // Has to come before the divisions: with every block tied, d and denominator_ are both 0 and the
  // quotient would be NaN.
  if (no_evidence_) return 0;
  double d = 0;
  for (double sum : column_sums) {
    const double deviation = sum - centre_;
    d = d + deviation * deviation;
  }
  if (!tied_) return scale_ * d;
  return k_less_one_ * d / denominator_;
}

namespace {

double sum_of_squares(std::span<const double> ranks) {
  double ss = 0;
  for (double r : ranks) ss = ss + r * r;
  return ss;
}

}  // namespace

FriedmanStatistic::FriedmanStatistic(std::span<const double> ranks, std::int32_t b,
                                     std::int32_t k, const FriedmanTies& ties)
    : FriedmanStatistic(b, k, ties, sum_of_squares(ranks)) {}

double friedman_statistic(std::span<const double> ranks, std::int32_t b, std::int32_t k,
                          const FriedmanTies& ties) {
  const auto width = static_cast<std::size_t>(k);
  std::vector<double> sums(width, 0.0);
  const std::size_t blocks = width == 0 ? 0 : static_cast<std::size_t>(b);
  for (std::size_t j = 0; j < blocks; ++j) {
    for (std::size_t i = 0; i < width; ++i) sums[i] = sums[i] + ranks[j * width + i];
  }
  return FriedmanStatistic(ranks, b, k, ties)(sums);
}

// Rounding removes the error of the logarithm, so k = 3 gives 6. From k = 171 on the result is
// infinite, which permutation_table_addressable rejects.
double permutation_rows(std::int32_t k) { return std::round(std::exp(kernel::log_gamma(k + 1.0))); }

bool permutation_table_addressable(double rows, std::int32_t k) {
  constexpr double kLargestObject = 9223372036854775807.0;  // PTRDIFF_MAX bytes
  // Formed in doubles so that it cannot wrap: 18! rows of 144 bytes are about 9.2e17 and pass, 19!
  // rows of 152 bytes are about 1.8e19 and do not.
  return rows * static_cast<double>(k) * static_cast<double>(sizeof(double)) <= kLargestObject;
}

std::optional<TableFault> check_permutation_table(const double* table, std::uint64_t rows,
                                                  std::int32_t k) {
  // One bit per permutation, indexed by its rank in lexicographic order. The
  // block is zeroed lazily by the system, so only the pages that rows touch
  // are ever committed.
  std::uint64_t permutations = 1;
  // 20! still fits in 64 bits and 21! does not, hence the limit on k.
  for (std::int32_t i = 2; i <= k; ++i) permutations *= static_cast<std::uint64_t>(i);
  if (permutations < rows) permutations = rows;
  const std::size_t words = static_cast<std::size_t>(permutations / 64 + 1);
  const std::unique_ptr<std::uint64_t, decltype(&std::free)> seen(
      static_cast<std::uint64_t*>(std::calloc(words, sizeof(std::uint64_t))), &std::free);
  if (!seen) throw std::bad_alloc();

  const auto width = static_cast<std::size_t>(k);
  for (std::uint64_t r = 0; r < rows; ++r) {
    const double* row = table + r * width;
    std::uint32_t used = 0;  // bit v - 1 for each value v met so far
    std::uint64_t code = 0;  // the row's rank among the permutations
    for (std::size_t i = 0; i < width; ++i) {
      const std::int32_t v = frame::to_count(row[i]);
      // The range test must precede the shift below, which is undefined for a negative count such
      // as v = 0 would give.
      if (v < 1 || v > k) return TableFault{r, false};
      const std::uint32_t bit = 1U << (v - 1);
      if (used & bit) return TableFault{r, false};
      const auto smaller_unused = static_cast<std::uint64_t>(v - 1 - std::popcount(used & (bit - 1)));
      // Builds the rank digit by digit, each digit being the number of smaller values still
      // unused, in a base that shrinks by one per position. For k = 3 the row 2 3 1 has digits 1,
      // 1, 0: the code goes 1, then 1 * 2 + 1 = 3, then 3 * 1 + 0 = 3, the fourth permutation in
      // order.
      code = code * (width - i) + smaller_unused;
      used |= bit;
    }
    std::uint64_t& word = seen.get()[code / 64];
    const std::uint64_t mask = std::uint64_t{1} << (code % 64);
    // Different permutations have different codes, so a bit already set proves a repeated row.
    if (word & mask) return TableFault{r, true};
    word |= mask;
  }
  return std::nullopt;
}

TallyOutcome friedman_exact_search(const FriedmanProblem& problem, frame::Budget& budget) {
  // A block of no treatments has one arrangement, of nothing: searching any
  // number of them is searching none.
  if (problem.k == 0 && problem.b > 0) {
    // With b = 0 the copy fails the test above, so the recursion goes one level deep.
    FriedmanProblem none = problem;
    none.b = 0;
    return friedman_exact_search(none, budget);
  }
  TallyOutcome outcome = friedman_exact_by_rank_sums(problem, budget);
  if (!problem.enumerate_otherwise || !gave_way(outcome.ending)) return outcome;
  // The enumeration returns its own outcome in place of the first one; adding the two tallies
  // would count arrangements twice.
  return friedman_exact_enumerate(problem, budget);
}

// Holds only a view of the ranks, so their storage must outlive this object. width_ is declared
// ahead of permutation_ and sums_, which take their sizes from it.
FriedmanDraw::FriedmanDraw(const FriedmanProblem& problem)
    : ranks_(problem.ranks),
      width_(static_cast<std::size_t>(problem.k)),
      // A block of no treatments draws nothing.
      blocks_(problem.k == 0 ? 0 : static_cast<std::size_t>(problem.b)),
      statistic_(problem.ranks, problem.b, problem.k, problem.ties),
      threshold_(problem.observed - kernel::statistic_tolerance()),
      permutation_(width_),
      sums_(width_) {}

bool FriedmanDraw::operator()(kernel::Generators& generators, frame::Budget* budget) {
  // Set again on each call, since the budget may differ between calls; a null one clears the hook.
  watch_permutation(scratch_, width_, budget);
  std::fill(sums_.begin(), sums_.end(), 0.0);
  const auto k = static_cast<std::int32_t>(width_);
  for (std::size_t j = 0; j < blocks_; ++j) {
    // A false from here or from the tick below means the draw was cut short, not that S missed the
    // threshold; a caller passing a budget must look at it before using the answer.
    if (!kernel::random_permutation(generators, k, permutation_, scratch_)) return false;
    const double* block = ranks_.data() + j * width_;
    for (std::size_t i = 0; i < width_; ++i) {
      // Ranks 1, 2, 3 under the permutation {2, 0, 1} add 3, 1, 2 to the three columns.
      sums_[i] = sums_[i] + block[static_cast<std::size_t>(permutation_[i])];
    }
    if (budget && budget->tick(width_)) return false;
  }
  return statistic_(sums_) >= threshold_;
}

TallyOutcome friedman_monte_carlo(const FriedmanProblem& problem, std::int32_t draws,
                                  kernel::Generators& generators, frame::Budget& budget) {
  FriedmanDraw draw(problem);
  // legacy_draws calls the draw without a budget, so a draw once begun runs to its end and each
  // false it tallies is a real answer.
  return legacy_draws(draw, draws, generators, budget);
}

}  // namespace tarvik::rank_tests
