// Fisher's two-sided p-value by summing every table with the given margins,
// each table's probability in the saddle-point form: for margins that admit
// few tables at a large total, where the network's path lengths (sums of
// terms near the mean cell) keep only some nine digits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "frame/budget.hpp"

namespace tarvik::fexact {

// At least the number of tables with these margins (both at least two
// long, totals equal): the smaller of the products, over all columns but
// the last or over all rows but the last, of the ways to split that total
// into as many parts as there are on the other side. Stops counting past
// `cap` (the result is then above cap).
std::uint64_t table_count_bound(std::span<const std::int32_t> rows, std::span<const std::int32_t> cols,
                                std::uint64_t cap);

struct FewTables {
  frame::Ending ending;
  double p_value = 0;
};

// The sum of the probabilities of the tables with the margins of `cells`
// (r x c, row by row, no row or column empty) that are at most the observed
// table's (within the network's relative tolerance). Each table costs O(r),
// and each step of the listing O(r) (at most c steps a table); on two rows
// O(1) once each column's terms are formed.
// two_row_terms: on two rows (or columns), each column's term is formed
// once per first cell rather than per table (false: per table, the plain
// path the faster one is held to).
FewTables few_tables_pvalue(std::size_t r, std::size_t c, std::span<const std::int32_t> cells,
                            frame::Budget& budget, bool two_row_terms = true);

}  // namespace tarvik::fexact
