// Entries of the Friedman test, exact and Monte Carlo.
#include <cstdint>
#include <span>
#include <vector>

#include "entries/rank_tallies.hpp"
#include "frame/budget.hpp"
#include "frame/call.hpp"
#include "frame/counts.hpp"
#include "frame/state.hpp"
#include "rank_tests/friedman.hpp"
#include "tarvik.h"

using namespace tarvik;

namespace {

// The limits on the shape of the data; true when the call was refused.
bool refuse_shape(frame::Call& call, std::int32_t b, std::int32_t k) {
  // The first fault met decides the text: k = -1 with b = -1 is reported as treatments. Zero
  // passes for both, so the code after this check meets empty shapes too.
  if (k > frame::kElementLimit) {
    call.refuse(frame::kStatusLimit, frame::msg::kElementsExceedAsDouble, static_cast<double>(k),
                frame::kElementLimit);
    return true;
  }
  if (k < 0) {
    call.refuse_negative("treatments", k);
    return true;
  }
  if (b < 0) {
    call.refuse_negative("blocks", b);
    return true;
  }
  return false;
}

// The data ranked block by block, with their ties and observed S. The
// storage is sized by b x k.
struct Blocks {
  std::vector<double> ranks;
  rank_tests::FriedmanTies ties;

  // The product is formed in 64 bits, since b = 2^30 with k = 4 would overflow 32. Neither may be
  // negative, which refuse_shape settles first: a negative product would become a huge size.
  Blocks(const double* data, std::int32_t b, std::int32_t k)
      : ranks(static_cast<std::size_t>(static_cast<std::int64_t>(b) * k)) {
    // Runs in the body, once ranks has its full size: the call is handed ranks to fill, and data
    // is viewed with the same length.
    ties = rank_tests::rank_blocks(std::span(data, ranks.size()), b, k, ranks);
  }
};

}  // namespace

// Goes through shape, permutation table, ranking, observed statistic and search in that order; a
// refusal returns before the tallies are cleared and the search starts.
int friedman_exact(const double* data, const double* table, const double* b, const double* k,
                   const double* /*ignored*/, double* results, double* time_budget,
                   double* status, char* message) {
  frame::Call call(status, message);
  return frame::guarded(call, [&] {
    const std::int32_t blocks = frame::read_count(b);
    const std::int32_t treatments = frame::read_count(k);
    if (refuse_shape(call, blocks, treatments)) return 0;
    // Every row the walk will use is checked before it indexes a block; with
    // no blocks the table is not read.
    const double rows = rank_tests::permutation_rows(treatments);
    if (blocks > 0) {
      // Tested before rows is cast to an integer, which is undefined for a double too large for 64
      // bits.
      if (!rank_tests::permutation_table_addressable(rows, treatments)) {
        return call.refuse(frame::kStatusLimit, frame::msg::kPermutationTableTooLarge, treatments,
                           treatments);
      }
      if (const auto fault = rank_tests::check_permutation_table(
              table, static_cast<std::uint64_t>(rows), treatments)) {
        // The fault's row counts from 0, the message's from 1.
        const auto row = static_cast<unsigned long long>(fault->row + 1);
        if (fault->repeated) {
          return call.refuse(frame::kStatusInvalid, frame::msg::kPermutationRowRepeated, row);
        }
        return call.refuse(frame::kStatusInvalid, frame::msg::kPermutationRowInvalid, row,
                           treatments);
      }
    }
    const Blocks ranked(data, blocks, treatments);
    // Created after the ranking, so the time limit covers the statistic and the search but not the
    // checks or the ranking.
    frame::Budget budget(time_budget);
    budget.start();
    const double observed =
        rank_tests::friedman_statistic(ranked.ranks, blocks, treatments, ranked.ties);
    entries::clear_tallies();
    // With no blocks the row count is given as 0 and the cast is not made, as rows has then not
    // passed the addressability test.
    const rank_tests::FriedmanProblem problem{ranked.ranks, blocks, treatments, ranked.ties,
                                              observed, table,
                                              blocks > 0 ? static_cast<std::uint64_t>(rows) : 0};
    entries::deliver(call, rank_tests::friedman_exact_search(problem, budget), observed, results);
    return 0;
  });
}

int friedman_mc(const double* data, const double* b, const double* k, const double* /*ignored*/,
                double* results, const double* draws, const double* seed, double* time_budget,
                double* status, char* message) {
  frame::Call call(status, message);
  return frame::guarded(call, [&] {
    const std::int32_t blocks = frame::read_count(b);
    const std::int32_t treatments = frame::read_count(k);
    const std::int32_t samples = frame::read_count(draws);
    if (refuse_shape(call, blocks, treatments)) return 0;
    // Unlike in friedman_exact, the budget starts before the ranking, whose time therefore counts
    // against the limit.
    frame::Budget budget(time_budget);
    budget.start();
    kernel::Generators& generators = frame::state().generators;
    // Comes after the shape check, so a refused shape does not reseed the shared generators.
    kernel::seed_generators(generators, frame::read_count(seed));
    const Blocks ranked(data, blocks, treatments);
    const double observed =
        rank_tests::friedman_statistic(ranked.ranks, blocks, treatments, ranked.ties);
    entries::clear_tallies();
    // No permutation table or row count is given here: the random method takes its arrangements
    // from the generators, and the fields left out keep their defaults.
    const rank_tests::FriedmanProblem problem{ranked.ranks, blocks, treatments, ranked.ties,
                                              observed};
    entries::deliver(call, rank_tests::friedman_monte_carlo(problem, samples, generators, budget),
                     observed, results);
    return 0;
  });
}
