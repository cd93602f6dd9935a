// Entries of the contingency-table family: the Monte Carlo Fisher test and
// the exact 2 x c test.
#include <cstdint>
#include <span>

#include "contingency/exact_ct.hpp"
#include "contingency/fisher_mc.hpp"
#include "contingency/limits.hpp"
#include "entries/ending_status.hpp"
#include "frame/budget.hpp"
#include "frame/call.hpp"
#include "frame/counts.hpp"
#include "frame/memory.hpp"
#include "frame/state.hpp"
#include "kernel/generators.hpp"
#include "tarvik.h"

using namespace tarvik;
using namespace tarvik::contingency;

namespace {

// n must not be negative, since the cast would make it a huge size; both entries refuse negative
// dimensions before they call this.
std::vector<std::int32_t> read_counts(const double* values, std::int64_t n) {
  std::vector<std::int32_t> counts(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < counts.size(); ++i) counts[i] = frame::read_count(values + i);
  return counts;
}

// Rounds up, so that part of a MiB counts as a whole one: 1 byte gives 1, 1048576 bytes give 1,
// 1048577 give 2.
unsigned long long mebibytes(std::uint64_t bytes) {
  return static_cast<unsigned long long>((bytes + (std::uint64_t{1} << 20) - 1) >> 20);
}

// The results on success, else the ending into the library status; the
// results then stay as the caller passed them.
void report_ct(const CtOutcome& out, std::int32_t statistic, const frame::Budget& budget,
               std::span<double> results) {
  if (out.ending.complete()) {
    write_ct_results(statistic, out.shares, results);
    return;
  }
  entries::set_status_of(out.ending, mebibytes(out.ending.needed_bytes),
                         mebibytes(budget.memory_ceiling()));
}

}  // namespace

// Checks run from the shape through the cell count to the table itself, and the draws come last. A
// refusal returns before results is written, while a time-out during the draws sets the status and
// still goes on to fill results.
int fisher_mc(const double* table, const double* row_totals, const double* column_totals,
              const double* r, const double* c, double* results, const double* draws,
              const double* seed, double* time_budget, double* status, char* message) {
  frame::Call call(status, message);
  return frame::guarded(call, [&] {
    const std::int32_t rows = frame::read_count(r);
    const std::int32_t columns = frame::read_count(c);
    const std::int32_t samples = frame::read_count(draws);
    if (rows < 0) return call.refuse_negative("rows", rows);
    if (columns < 0) return call.refuse_negative("columns", columns);
    if (samples < 0) return call.refuse_negative("draws", samples);
    // Formed in 64 bits before the comparison: 100000 x 100000 would overflow 32 bits and could
    // slip under the limit.
    const std::int64_t cells = static_cast<std::int64_t>(rows) * columns;
    if (cells > kFisherCellLimit) {
      return call.refuse(frame::kStatusLimit, frame::msg::kCellsExceedWide,
                         static_cast<long long>(cells), kFisherCellLimit);
    }

    frame::Budget budget(time_budget);
    budget.start();
    frame::LibraryState& s = frame::state();
    // The generators belong to the library state and are seeded before the table is checked, so a
    // call refused below has already reseeded them.
    kernel::seed_generators(s.generators, frame::read_count(seed));

    FisherTable input;
    input.rows = rows;
    input.columns = columns;
    input.row_totals = read_counts(row_totals, rows);
    input.column_totals = read_counts(column_totals, columns);
    input.cells = read_counts(table, cells);
    if (auto refused = check_fisher_table(input)) {
      return call.refuse(refused->code, "%s", refused->message.c_str());
    }

    FisherTallies tallies;
    // Zeroed here because the tallies reach the state only after the loop returns: should an
    // exception leave the draws, the last call's counts do not remain.
    s.accum_total = 0;
    s.accum_extreme = 0;
    const double observed = fisher_monte_carlo(s.generators, input, samples, budget, tallies);
    if (budget.stopped()) {
      frame::set_status(frame::kStatusTime, frame::msg::kTimeExceeded, budget.stopped_at());
    }
    s.accum_total = tallies.drawn;
    s.accum_extreme = tallies.extreme;
    call.copy_out();
    // With 37 extreme tables among 1000 drawn the share is 0.037; after a time-out the divisor is
    // the tables drawn, not the draws asked for.
    results[0] = s.accum_extreme / s.accum_total;
    results[1] = observed;
    return 0;
  });
}

// Reads only the first row total; the second row's follows as the sum of the column totals minus
// it. The options array serves twice: it is handed to the budget, and its entries 5 to 7 give the
// statistic and two fields of the walk.
int exact_ct(const double* coefficients, const double* observed, const double* row_count,
             const double* c, const double* row_totals, const double* column_totals,
             double* results, double* options, double* status, char* message) {
  frame::Call call(status, message);
  return frame::guarded(call, [&] {
    frame::Budget budget(options);
    budget.start();
    const std::int32_t rows = frame::read_count(row_count);
    const std::int32_t columns = frame::read_count(c);
    if (rows < 0) return call.refuse_negative("rows", rows);
    if (columns < 0) return call.refuse_negative("columns", columns);
    if (rows < 1) {
      return call.refuse(frame::kStatusInvalid, frame::msg::kSizeTooSmall, "rows", rows, 1);
    }
    if (columns < 1) {
      return call.refuse(frame::kStatusInvalid, frame::msg::kSizeTooSmall, "columns", columns, 1);
    }
    if (rows > kCtSizeLimit) {
      return call.refuse(frame::kStatusLimit, frame::msg::kRowsExceed, rows, kCtSizeLimit);
    }
    if (columns > kCtSizeLimit) {
      return call.refuse(frame::kStatusLimit, frame::msg::kColumnsExceed, columns, kCtSizeLimit);
    }

    CtProblem problem;
    problem.statistic = frame::read_count(options + 5);
    // Must precede the choice of coefficients below, which takes any value but kCtChiSquare as
    // linear.
    if (auto refused = check_ct_statistic(problem.statistic)) {
      return call.refuse(refused->code, "%s", refused->message.c_str());
    }
    problem.b = frame::read_count(row_totals);
    problem.column_totals = read_counts(column_totals, columns);
    if (auto refused = check_ct_margins(problem.b, problem.column_totals)) {
      return call.refuse(refused->code, "%s", refused->message.c_str());
    }
    const auto size = static_cast<std::size_t>(columns);
    // With three columns, chi-square views 6 expected counts and linear 3 scores. The span copies
    // nothing, so the caller's array must last through the computation.
    problem.coefficients =
        std::span(coefficients, problem.statistic == kCtChiSquare ? 2 * size : size);
    problem.walk = {*observed, options[6], frame::read_count(options + 7)};

    report_ct(exact_ct_compute(problem, budget), problem.statistic, budget,
              std::span(results, 5));
    call.copy_out(/*always_status=*/true);
    // Returns 0 also when the computation stopped early or was refused; report_ct has then set the
    // status and left results alone.
    return 0;
  });
}
