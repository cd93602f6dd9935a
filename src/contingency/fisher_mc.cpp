#include "contingency/fisher_mc.hpp"

#include "contingency/draw_random_table.hpp"
#include "contingency/limits.hpp"
#include "contingency/table_probability.hpp"
#include "frame/messages.hpp"
#include "kernel/tolerance.hpp"

namespace tarvik::contingency {

Check check_fisher_table(const FisherTable& table) {
  for (std::size_t k = 0; k < table.cells.size(); ++k) {
    if (table.cells[k] < 0) {
      const auto columns = static_cast<std::size_t>(table.columns);
      return frame::Ending::refused(frame::kStatusInvalid, frame::msg::kNegativeCell,
                     static_cast<int>(k / columns + 1), static_cast<int>(k % columns + 1),
                     table.cells[k]);
    }
  }
  if (auto r = negative_total(table.row_totals, frame::msg::kNegativeRowTotal)) return r;
  if (auto r = negative_total(table.column_totals, frame::msg::kNegativeColumnTotal)) return r;
  const std::int64_t n = sum_of(table.row_totals);
  if (n > kFisherElementLimit) {
    return frame::Ending::refused(frame::kStatusLimit, frame::msg::kElementsExceedPermittedWide,
                   static_cast<long long>(n), kFisherElementLimit);
  }
  // Column totals that differ from N would leave observations without a
  // column, or columns without observations: the tables drawn would not have
  // the margins the test conditions on.
  const std::int64_t column_sum = sum_of(table.column_totals);
  if (column_sum != n) {
    return frame::Ending::refused(frame::kStatusInvalid, frame::msg::kTotalsDisagree,
                   static_cast<long long>(column_sum), static_cast<long long>(n));
  }
  // A table off its own margins is not one of the tables drawn, and its
  // "probability" under them is none (it can pass 1).
  const auto rows = static_cast<std::size_t>(table.rows);
  const auto columns = static_cast<std::size_t>(table.columns);
  for (std::size_t i = 0; i < rows; ++i) {
    std::int64_t sum = 0;
    for (std::size_t j = 0; j < columns; ++j) sum += table.cells[i * columns + j];
    if (sum != table.row_totals[i]) {
      return frame::Ending::refused(frame::kStatusInvalid, frame::msg::kRowCountsDisagree, static_cast<int>(i + 1),
                     static_cast<long long>(sum), table.row_totals[i]);
    }
  }
  for (std::size_t j = 0; j < columns; ++j) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < rows; ++i) sum += table.cells[i * columns + j];
    if (sum != table.column_totals[j]) {
      return frame::Ending::refused(frame::kStatusInvalid, frame::msg::kColumnCountsDisagree,
                     static_cast<int>(j + 1), static_cast<long long>(sum), table.column_totals[j]);
    }
  }
  return std::nullopt;
}

double fisher_monte_carlo(kernel::Generators& g, const FisherTable& table, std::int32_t draws,
                          frame::Budget& budget, FisherTallies& tallies) {
  const TableProbability probability(table.row_totals, table.column_totals);
  const double e = kernel::statistic_tolerance();
  const double observed = probability(table.cells);
  // An improbable observed table gets no tolerance: it would be larger than
  // the probability itself.
  const double tolerance = observed < 10 * e ? 0.0 : e;

  tallies = {};
  RandomTables tables(table.row_totals, table.column_totals);
  std::vector<std::int32_t> drawn(table.cells.size());
  tables.draw(g, drawn);  // discarded: it only advances the generator
  for (std::int32_t i = 0; i < draws; ++i) {
    if (budget.check()) break;
    tallies.drawn += 1;
    tables.draw(g, drawn);
    if (probability(drawn) <= observed + tolerance) tallies.extreme += 1;
  }
  return observed;
}

}  // namespace tarvik::contingency
