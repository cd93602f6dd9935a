// Random tables with fixed margins, drawn as a random permutation of the N
// observations: the observations are laid out in row order (the row totals'
// runs) and carry column labels laid out in column order (the column totals'
// runs); the table counts, for each row and column, the observations of that
// row whose permuted column label is that column. This is the hypergeometric
// distribution of tables with the given margins.
#pragma once

#include <algorithm>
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

// The same draw for the native face, whose runs may be long: the column
// labels of RandomTables' layout shuffled by Fisher-Yates from MT19937-64
// (one draw below the count left per observation, none for the last row,
// which takes what the columns have left), counting the budget's steps as
// it goes. Each draw starts from the labels in column order, so a table
// depends only on the generator's state.
class ShuffledTables {
 public:
  // The labels of N observations, 4 bytes each.
  static std::uint64_t bytes(std::uint64_t total) { return 4 * total; }
  // Observations are numbered in 32 bits.
  static constexpr std::uint64_t kMostObservations = 0xFFFFFFFFull;

  // Totals not negative, the columns' adding up to the rows'.
  ShuffledTables(std::span<const std::int32_t> row_totals,
                 std::span<const std::int32_t> column_totals);

  // cells: r * c counts, row by row. stop(steps) is told of every 4096
  // observations placed; when it returns true the draw ends, false.
  template <class Stop>
  bool draw(kernel::Generators& g, std::span<std::int32_t> cells, Stop&& stop);

 private:
  // Uniform on 0 .. n - 1 for 0 < n < 2^32 (Lemire's multiply and reject).
  static std::uint32_t below(kernel::Generators& g, std::uint32_t n);
  void lay_out();

  std::vector<std::int32_t> rows_, columns_;
  std::vector<std::int32_t> labels_;
  std::size_t last_row_ = 0;  // the largest row: the one left to subtraction
};

template <class Stop>
bool ShuffledTables::draw(kernel::Generators& g, std::span<std::int32_t> cells, Stop&& stop) {
  constexpr std::uint64_t kChunk = 4096;
  lay_out();
  std::fill(cells.begin(), cells.end(), 0);
  const std::size_t c = columns_.size();
  const auto n = static_cast<std::uint64_t>(labels_.size());
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (i == last_row_) continue;
    std::int32_t* row = cells.data() + i * c;
    for (std::int32_t t = 0; t < rows_[i]; ++t, ++m) {
      const std::uint64_t k = m + below(g, static_cast<std::uint32_t>(n - m));
      std::swap(labels_[m], labels_[k]);
      ++row[labels_[m]];
      if ((m + 1) % kChunk == 0 && stop(kChunk)) return false;
    }
  }
  if (rows_.empty()) return true;
  std::int32_t* last = cells.data() + last_row_ * c;
  for (std::size_t j = 0; j < c; ++j) {
    std::int32_t left = columns_[j];
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (i != last_row_) left -= cells[i * c + j];
    }
    last[j] = left;
  }
  return true;
}

void draw_random_table(kernel::Generators& g, std::span<const std::int32_t> row_totals,
                       std::span<const std::int32_t> column_totals, std::span<std::int32_t> cells);

}  // namespace tarvik::contingency
