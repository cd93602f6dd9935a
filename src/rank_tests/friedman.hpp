// The Friedman statistic of b blocks of k within-block ranks, the exact test
// over every combination of within-block rearrangements (by enumeration of a
// caller's table of permutations, and by counting column sums), and its Monte
// Carlo twin.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frame/budget.hpp"
#include "kernel/generators.hpp"
#include "kernel/sampling.hpp"
#include "rank_tests/tally.hpp"

namespace tarvik::rank_tests {

// The ties of a data matrix; rearranging values within blocks keeps them.
struct FriedmanTies {
  std::int64_t groups = 0;        // tie groups over all blocks (the tie flag)
  bool every_block_tied = false;  // no block holds two different values
};

// ranks (b x k, block after block) = each block's 0-based mid-ranks plus 1.
FriedmanTies rank_blocks(std::span<const double> data, std::int32_t b, std::int32_t k,
                         std::span<double> ranks);

// S from the column sums of a rank matrix, for fixed b, k, ties and sum of
// squared ranks. When every block is wholly tied (also for no blocks or no
// treatments) the corrected denominator is 0 and the data carry no evidence:
// S is 0.
class FriedmanStatistic {
 public:
  FriedmanStatistic(std::int32_t b, std::int32_t k, const FriedmanTies& ties,
                    double sum_of_squares);
  // The same, for the rank matrix's own sum of squared ranks.
  FriedmanStatistic(std::span<const double> ranks, std::int32_t b, std::int32_t k,
                    const FriedmanTies& ties);

  double operator()(std::span<const double> column_sums) const;

 private:
  double centre_ = 0;  // (k + 1) (b 0.5)
  double scale_ = 0;   // 12 / (k b (k + 1)) without ties
  double k_less_one_ = 0;
  double denominator_ = 0;  // SS - b 0.25 k (k + 1)^2 with ties
  bool tied_ = false;
  bool no_evidence_ = false;
};

// S of a rank matrix (b x k, ranks from 1).
double friedman_statistic(std::span<const double> ranks, std::int32_t b, std::int32_t k,
                          const FriedmanTies& ties);

// The whole number nearest to exp(ln Gamma(k + 1)): the rows of the
// permutation table that the exact test uses.
double permutation_rows(std::int32_t k);

// Whether a table of `rows` rows of k doubles could be held in memory at all
// (k! rows of k doubles pass the largest object size from k = 19 on).
bool permutation_table_addressable(double rows, std::int32_t k);

// The first row (from 0) of the table that is not a permutation of 1..k
// (entries truncated toward zero) or that repeats an earlier row; k <= 20
// (an addressable table).
struct TableFault {
  std::uint64_t row = 0;
  bool repeated = false;
};
std::optional<TableFault> check_permutation_table(const double* table, std::uint64_t rows,
                                                  std::int32_t k);

// An exact Friedman test: the rank matrix (b x k, block after block, ranks
// from 1), its ties, the observed S, and the caller's table of the k!
// permutations, checked by check_permutation_table (rows of them; read only
// by the enumeration, and not when b is 0).
struct FriedmanProblem {
  std::span<const double> ranks;
  std::int32_t b = 0;
  std::int32_t k = 0;
  FriedmanTies ties;
  double observed = 0;
  const double* table = nullptr;
  std::uint64_t rows = 0;
  // Where the column sums cannot answer (past the memory ceiling, or sums
  // past their exact range) the enumeration of the table does, as the legacy
  // entry's time budget allows; otherwise the search ends there, for a caller
  // with no table that draws instead.
  bool enumerate_otherwise = true;
};

// The reference: every combination of table rows over the b blocks, level j
// rearranging block j by each row in turn (entry i takes the rank at
// position row[i]), S recomputed for each. The budget is tested on entering
// every block level. The levels live on the heap; it never passes the memory
// ceiling. On a time-out the tallies hold what was counted so far.
TallyOutcome friedman_exact_enumerate(const FriedmanProblem& problem, frame::Budget& budget);

// The same tallies from the counts of the sorted vectors of column sums,
// built block by block (friedman_rank_sums.cpp). Every permutation of a block
// is taken, whatever the order of the table, which it does not read. Ends at
// the memory ceiling before its storage would pass budget.memory_ceiling(),
// and refuses (status 8) sums past the range where S is exact.
TallyOutcome friedman_exact_by_rank_sums(const FriedmanProblem& problem, frame::Budget& budget);

// The exact test as the entries run it: by rank sums, and otherwise as the
// problem says.
TallyOutcome friedman_exact_search(const FriedmanProblem& problem, frame::Budget& budget);

// One Monte Carlo draw: every block shuffled by a fresh random permutation,
// in block order (shuffling a block's values and ranking them anew gives its
// ranks shuffled the same way: entry i takes the rank at position
// permutation[i]). True when its S reaches observed - tolerance. Given a
// budget, a draw counts its steps on it and gives up once it has stopped
// (its answer then means nothing).
class FriedmanDraw {
 public:
  explicit FriedmanDraw(const FriedmanProblem& problem);
  bool operator()(kernel::Generators& generators, frame::Budget* budget = nullptr);

 private:
  std::span<const double> ranks_;
  std::size_t width_, blocks_;
  FriedmanStatistic statistic_;
  double threshold_;
  std::vector<std::int32_t> permutation_;
  kernel::PermutationScratch scratch_;
  std::vector<double> sums_;
};

// `draws` draws from the generators; the budget is tested before each and
// the run stops when it has run out.
TallyOutcome friedman_monte_carlo(const FriedmanProblem& problem, std::int32_t draws,
                                  kernel::Generators& generators, frame::Budget& budget);

}  // namespace tarvik::rank_tests
