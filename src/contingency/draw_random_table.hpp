// Random tables with fixed margins, drawn as a random permutation of the N
// observations: the observations are laid out in row order (the row totals'
// runs) and carry column labels laid out in column order (the column totals'
// runs); the table counts, for each row and column, the observations of that
// row whose permuted column label is that column. This is the hypergeometric
// distribution of tables with the given margins.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kernel/generators.hpp"
#include "kernel/sampling.hpp"

namespace tarvik::contingency {

// Draws many tables of the same margins. Each observation is counted once
// into its cell, which gives the table that cross-tabulating the labels gives,
// in N steps. Totals are taken as non-negative; when the column totals fall
// short of N, the observations left without a column label count in no cell.
class RandomTables {
 public:
  RandomTables(std::span<const std::int32_t> row_totals,
               std::span<const std::int32_t> column_totals);

  // cells: r * c counts, row by row. Consumes N uniform draws (one random
  // permutation of N).
  void draw(kernel::Generators& g, std::span<std::int32_t> cells);

 private:
  std::vector<std::int32_t> row_offset_;  // r_m * c for observation m
  std::vector<std::int32_t> column_of_;   // column label at position k, -1 for none
  std::vector<std::int32_t> permutation_;
  kernel::PermutationScratch scratch_;
};

void draw_random_table(kernel::Generators& g, std::span<const std::int32_t> row_totals,
                       std::span<const std::int32_t> column_totals, std::span<std::int32_t> cells);

}  // namespace tarvik::contingency
