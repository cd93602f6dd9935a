// The native Fisher's exact test, on one table and on many 2 x 2 tables.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>
#include <vector>

#include "api/answer.hpp"
#include "api/input_policy.hpp"
#include "api/monte_carlo.hpp"
#include "api/native_call.hpp"
#include "contingency/draw_random_table.hpp"
#include "contingency/table_probability.hpp"
#include "fisher_exact/fast_network.hpp"
#include "fisher_exact/few_tables.hpp"
#include "fisher_exact/problem.hpp"
#include "fisher_exact/two_by_two.hpp"
#include "kernel/saddle_point.hpp"
#include "kernel/tolerance.hpp"
#include "tarvik/api.h"

using namespace tarvik;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Margins of fewer tables than this (or than the total, the size of the
// network's table of terms), over a table's cost, are summed table by table.
constexpr std::uint64_t kFewTablesWork = 4096;

// The sample odds ratio as scipy gives it: NaN when a row or a column is
// empty, else a d / (b c), infinite when b c is 0.
double odds_ratio(double a, double b, double c, double d) {
  if (a + b == 0 || c + d == 0 || a + c == 0 || b + d == 0) return kNaN;
  // Products of counts below 2^31 are exact in 64 bits, as scipy forms them.
  const auto ad = static_cast<std::int64_t>(a) * static_cast<std::int64_t>(d);
  const auto bc = static_cast<std::int64_t>(b) * static_cast<std::int64_t>(c);
  if (bc == 0) return std::numeric_limits<double>::infinity();
  return static_cast<double>(ad) / static_cast<double>(bc);
}

void set_two_by_two(tarvik_result& r, const fexact::TwoByTwo& t, int alternative) {
  r.pvalue_less = t.less;
  r.pvalue_greater = t.greater;
  r.pvalue_two_sided = t.two_sided;
  r.pvalue = alternative == TARVIK_LESS ? t.less : alternative == TARVIK_GREATER ? t.greater : t.two_sided;
}

// A table with its empty rows and columns left out (they change neither the
// tables with its margins nor their probabilities).
struct Reduced {
  std::size_t rows = 0, columns = 0;
  std::vector<std::int32_t> cells;  // row by row
  std::vector<std::int32_t> row_totals, column_totals;  // -1 where a total passes 32 bits
  double total = 0;
  bool rows_fit = true, margins_fit = true;
};

// keep_empty: the table as it is (a 2 x 2 table keeps its shape).
Reduced reduce(const double* table, std::size_t rows, std::size_t columns, bool keep_empty) {
  std::vector<double> row_sum(rows, 0), column_sum(columns, 0);
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t j = 0; j < columns; ++j) {
      row_sum[i] += table[i * columns + j];
      column_sum[j] += table[i * columns + j];
    }
  }
  Reduced out;
  std::vector<std::size_t> kept_columns;
  for (std::size_t j = 0; j < columns; ++j) {
    if (column_sum[j] > 0 || keep_empty) kept_columns.push_back(j);
  }
  for (std::size_t i = 0; i < rows; ++i) {
    if (row_sum[i] == 0 && !keep_empty) continue;
    for (std::size_t j : kept_columns) out.cells.push_back(static_cast<std::int32_t>(table[i * columns + j]));
    out.row_totals.push_back(row_sum[i] > 2147483647.0 ? -1 : static_cast<std::int32_t>(row_sum[i]));
    out.total += row_sum[i];
  }
  for (std::size_t j : kept_columns) {
    out.column_totals.push_back(column_sum[j] > 2147483647.0 ? -1 : static_cast<std::int32_t>(column_sum[j]));
  }
  out.rows = out.row_totals.size();
  out.columns = kept_columns.size();
  auto fits = [](std::int32_t t) { return t >= 0; };
  out.rows_fit = std::all_of(out.row_totals.begin(), out.row_totals.end(), fits);
  out.margins_fit = out.rows_fit && std::all_of(out.column_totals.begin(), out.column_totals.end(), fits);
  return out;
}

// The Monte Carlo draw: a random table with the observed margins, reaching
// the two-sided tail when its probability is at most the observed one's
// plus the legacy test's tolerance (sqrt(2.23e-16), none for an observed
// probability below ten times that), and for a 2 x 2 table the one-sided
// tails by its first cell.
class FisherDraw {
 public:
  FisherDraw(const Reduced& t, bool two_by_two)
      : tables_(t.row_totals, t.column_totals),
        probability_(t.row_totals, t.column_totals),
        cells_(t.cells.size()),
        two_by_two_(two_by_two),
        first_(t.cells.empty() ? 0 : t.cells[0]) {
    const double e = kernel::statistic_tolerance();
    const double observed = probability_(t.cells);
    const double p = std::exp(observed);
    // Rounding of the saddle-point sums (a few units in the last place of
    // each term) must not split tables of equal probability.
    const double guard = 1e-13 * (std::fabs(observed) + 10.0 * static_cast<double>(t.cells.size()));
    threshold_ = (p < 10 * e ? observed : std::log(p + e)) + guard;
  }

  unsigned operator()(kernel::Generators& g, frame::Budget& budget) {
    if (!tables_.draw(g, cells_, [&](std::uint64_t steps) { return budget.tick(steps); })) return 0;
    const bool extreme = probability_(cells_) <= threshold_;
    if (!two_by_two_) return extreme ? api::kEveryTail : 0u;
    unsigned tails = extreme ? api::kTwoSidedTail : 0u;
    if (cells_[0] <= first_) tails |= api::kLessTail;
    if (cells_[0] >= first_) tails |= api::kGreaterTail;
    return tails;
  }

 private:
  contingency::ShuffledTables tables_;
  contingency::LogTableProbability probability_;
  std::vector<std::int32_t> cells_;
  bool two_by_two_;
  std::int32_t first_;
  double threshold_ = 0;
};

// The three methods, unless the Monte Carlo draws cannot be held: then the
// Monte Carlo method is refused and auto leaves the exact search the whole
// time limit (there is nothing to fall back on).
template <class Exact>
int answer_table(api::NativeCall& call, const Reduced& t, bool two_by_two, Exact&& exact) {
  auto make_draw = [&] { return FisherDraw(t, two_by_two); };
  const std::uint64_t n = static_cast<std::uint64_t>(t.total);
  const bool drawable = n <= contingency::ShuffledTables::kMostObservations && t.margins_fit;
  const std::uint64_t bytes = contingency::ShuffledTables::bytes(n);
  const int method = call.controls().method;
  if (method == TARVIK_METHOD_EXACT || (drawable && bytes <= call.budget().memory_ceiling())) {
    return api::answer(call, exact, make_draw, two_by_two);
  }
  if (!drawable) {
    if (method == TARVIK_METHOD_MONTE_CARLO) {
      return call.refuse(TARVIK_SIZE_LIMIT,
                         "The Monte Carlo draws count in 32 bits; the table's total - %.0f - or one "
                         "of its margins is too large.",
                         t.total);
    }
    call.note("no Monte Carlo draws: the table's total or a margin passes 32 bits");
  } else {
    if (method == TARVIK_METHOD_MONTE_CARLO) return call.finish(frame::Ending::memory(bytes));
    call.note("no Monte Carlo draws: they would need %.0f MiB, more than the memory limit",
              std::ceil(static_cast<double>(bytes) / api::kMiB));
  }
  const frame::Ending ending = exact(call.budget());
  if (!ending.complete()) return call.finish(ending);
  tarvik_result& r = call.result();
  r.method = TARVIK_METHOD_EXACT;
  r.pvalue_low = r.pvalue_high = r.pvalue;
  return call.finish(TARVIK_OK);
}

// A reduced table of at least two rows and two columns: summed table by
// table where its margins admit few, else by the network.
frame::Ending rxc_pvalue(const Reduced& t, frame::Budget& budget, double& p_value) {
  if (t.total > static_cast<double>(std::numeric_limits<std::int32_t>::max() - 1)) {
    return frame::Ending::refused(TARVIK_SIZE_LIMIT,
                                  "The exact search counts in 32 bits; the table's total - %.0f - "
                                  "exceeds 2147483646.",
                                  t.total);
  }
  // Margins that admit few tables: each summed in the saddle-point form,
  // which keeps its digits at any total, for no more work than filling the
  // network's table of terms.
  // (On two rows or columns a table of three columns costs some 50 ns,
  // about what the network spends per unit of the total at large totals,
  // where its digits run short; the listing's steps per table grow with
  // the columns, and on other shapes with the cells.)
  const std::size_t wide = t.rows == 2 ? t.columns : t.columns == 2 ? t.rows : 0;
  const std::size_t per_table = wide > 0 ? std::max<std::size_t>(1, (wide - 1) / 2) : t.rows * t.columns;
  const std::uint64_t few =
      std::max<std::uint64_t>(kFewTablesWork, static_cast<std::uint64_t>(t.total)) / per_table;
  if (fexact::table_count_bound(t.row_totals, t.column_totals, few) <= few) {
    const fexact::FewTables sum = fexact::few_tables_pvalue(t.rows, t.columns, t.cells, budget);
    if (sum.ending.complete()) p_value = sum.p_value;
    return sum.ending;
  }
  // Column by column, as the network reads a table.
  std::vector<std::int32_t> by_columns(t.cells.size());
  for (std::size_t i = 0; i < t.rows; ++i) {
    for (std::size_t j = 0; j < t.columns; ++j) by_columns[i + j * t.rows] = t.cells[i * t.columns + j];
  }
  fexact::ProblemOptions options;
  options.log_factorials = fexact::LogFactorials::deviance;
  options.fixed_time_limit = false;
  options.walk_cost_by_reach = true;
  options.key_limit = std::numeric_limits<std::int64_t>::max();
  options.transpose_square = true;
  const fexact::Table table{static_cast<std::int32_t>(t.rows), static_cast<std::int32_t>(t.columns),
                            by_columns, static_cast<std::int64_t>(t.total)};
  fexact::Problem problem;
  frame::Ending built = fexact::build_problem(table, options, budget, {}, problem);
  if (!built.complete()) return built;
  const fexact::Outcome outcome = fexact::fast_network(problem, budget);
  if (outcome.ending.complete()) p_value = std::min(1.0, outcome.p_value);
  return outcome.ending;
}

const char* alternative_name(int alternative) { return alternative == TARVIK_LESS ? "less" : "greater"; }

}  // namespace

int tarvik_fisher_exact(const double* table, size_t rows, size_t columns, const tarvik_options* options,
                        tarvik_result* result) {
  api::NativeCall call(options, result);
  return call.run([&] {
    tarvik_result& r = call.result();
    if (!api::policy::present(call, table, "table")) return r.status;
    if (rows == 0 || columns == 0) {
      return call.refuse(TARVIK_INVALID_INPUT,
                         "The table has %zu rows and %zu columns; it needs at least one of each.", rows,
                         columns);
    }
    std::size_t cells = 0;
    if (!api::policy::multiply_sizes(call, rows, columns, "cells", cells)) return r.status;
    double total = 0;
    if (!api::policy::table_counts(call, std::span(table, cells), columns, "table", total)) return r.status;
    const bool shape_2x2 = rows == 2 && columns == 2;
    if (!shape_2x2 && call.alternative() != TARVIK_TWO_SIDED) {
      return call.refuse(TARVIK_INVALID_INPUT,
                         "The alternative - %d (%s) - applies to 2 x 2 tables only; a %zu x %zu table "
                         "is tested two-sided.",
                         call.alternative(), alternative_name(call.alternative()), rows, columns);
    }
    if (shape_2x2) {
      const double a = table[0], b = table[1], c = table[2], d = table[3];
      r.statistic = odds_ratio(a, b, c, d);
      if (call.controls().method == TARVIK_METHOD_MONTE_CARLO) {
        r.table_probability = std::exp(kernel::log_hypergeometric_probability(a, a + c, b + d, a + b));
        // Only the draws answer here (the exact path below is auto's too).
        return answer_table(call, reduce(table, rows, columns, true), true,
                            [](frame::Budget&) { return frame::Ending{}; });
      }
      // The direct sum takes microseconds at any total: auto is exact here.
      const fexact::TwoByTwo exact = fexact::two_by_two(a, b, c, d);
      set_two_by_two(r, exact, call.alternative());
      r.table_probability = exact.table_probability;
      r.method = TARVIK_METHOD_EXACT;
      r.pvalue_low = r.pvalue_high = r.pvalue;
      return call.finish(TARVIK_OK);
    }
    const Reduced t = reduce(table, rows, columns, false);
    // The network and the draws count in 32 bits (the 2 x 2 test in doubles).
    if (!t.margins_fit) {
      return call.refuse(TARVIK_SIZE_LIMIT, "A %s of the table adds up to more than 2147483647.",
                         t.rows_fit ? "column" : "row");
    }
    std::vector<double> as_doubles(t.cells.begin(), t.cells.end());
    const std::vector<double> row_totals(t.row_totals.begin(), t.row_totals.end());
    const std::vector<double> column_totals(t.column_totals.begin(), t.column_totals.end());
    // One table alone has margins of a single row or column: its
    // probability is 1, not a rounding of it.
    const bool single = t.rows < 2 || t.columns < 2;
    r.table_probability =
        single ? 1.0 : std::exp(kernel::log_table_probability(as_doubles, row_totals, column_totals));
    r.statistic = r.table_probability;
    return answer_table(call, t, false, [&](frame::Budget& budget) {
      if (single) {
        r.pvalue = 1;
        return frame::Ending{};
      }
      if (t.rows == 2 && t.columns == 2) {
        r.pvalue = fexact::two_by_two(t.cells[0], t.cells[1], t.cells[2], t.cells[3]).two_sided;
        return frame::Ending{};
      }
      double p = 0;
      frame::Ending ending = rxc_pvalue(t, budget, p);
      if (ending.complete()) r.pvalue = p;
      return ending;
    });
  });
}

int tarvik_fisher_exact_2x2_many(const double* tables, size_t count, const tarvik_options* options,
                                 double* statistics, double* pvalues, tarvik_result* result) {
  api::NativeCall call(options, result);
  return call.run([&] {
    tarvik_result& r = call.result();
    if (call.controls().method == TARVIK_METHOD_MONTE_CARLO) {
      return call.refuse(TARVIK_INVALID_INPUT,
                         "The method - 2 (Monte Carlo) - is not offered for many tables at once; it "
                         "must be 0 (auto) or 1 (exact).");
    }
    if (count == 0) return call.finish(TARVIK_OK);
    if (!api::policy::present(call, tables, "tables") || !api::policy::present(call, pvalues, "pvalues")) {
      return r.status;
    }
    std::size_t values = 0;
    if (!api::policy::multiply_sizes(call, count, 4, "counts", values)) return r.status;
    // Every table is checked before anything is written.
    char name[48];
    for (std::size_t k = 0; k < count; ++k) {
      const std::span<const double> table(tables + 4 * k, 4);
      bool whole = true;
      for (double v : table) whole = whole && v >= 0 && v <= api::policy::kLargestCount && v == std::floor(v);
      if (whole && table[0] + table[1] + table[2] + table[3] >= 1) continue;
      std::snprintf(name, sizeof name, "tables[%zu]", k);
      double total = 0;
      if (!api::policy::table_counts(call, table, 2, name, total)) return r.status;
    }
    const int alternative = call.alternative();
    frame::Budget& budget = call.budget();
    for (std::size_t k = 0; k < count; ++k) {
      if (budget.tick()) return call.finish(budget.ending());
      const double* t = tables + 4 * k;
      const fexact::TwoByTwo p = fexact::two_by_two(t[0], t[1], t[2], t[3]);
      pvalues[k] = alternative == TARVIK_LESS ? p.less : alternative == TARVIK_GREATER ? p.greater : p.two_sided;
      if (statistics) statistics[k] = odds_ratio(t[0], t[1], t[2], t[3]);
    }
    r.method = TARVIK_METHOD_EXACT;
    return call.finish(TARVIK_OK);
  });
}
