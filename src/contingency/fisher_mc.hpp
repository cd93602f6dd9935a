// The Monte Carlo Fisher test on an r x c table: the share of random tables
// with the observed margins whose probability is not larger than the observed
// table's.
#pragma once

#include <cstdint>
#include <vector>

#include "contingency/refusal.hpp"
#include "frame/budget.hpp"
#include "kernel/generators.hpp"

namespace tarvik::contingency {

struct FisherTable {
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  std::vector<std::int32_t> cells;  // rows * columns, row by row
  std::vector<std::int32_t> row_totals;
  std::vector<std::int32_t> column_totals;
};

// A table the test cannot serve: a negative count or total (status 1), more
// than kFisherElementLimit observations (status 8), column totals that do
// not add up to the row totals' sum (status 1).
Check check_fisher_table(const FisherTable& table);

struct FisherTallies {
  double drawn = 0;    // tables evaluated
  double extreme = 0;  // of them, as improbable as the observed table or more
};

// Draws one table and discards it, then up to `draws` tables, reading the
// budget's clock before each; a time-out stops the loop (budget.ending()
// says so). The tallies count from 0. Returns the probability of the
// observed table.
double fisher_monte_carlo(kernel::Generators& g, const FisherTable& table, std::int32_t draws,
                          frame::Budget& budget, FisherTallies& tallies);

}  // namespace tarvik::contingency
