// fexact on hostile tables, leading dimensions, thresholds, workspaces and
// budgets; the native call on the same counts (row by row), with any method
// and alternative, and the many-tables call on 2 x 2 pieces of them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "support/arrays.hpp"
#include "support/checks.hpp"
#include "support/input.hpp"
#include "tarvik.h"
#include "tarvik/api.h"

using namespace tarvik::fuzz;

namespace {

// The observed table's probability carries the comparison tolerance's
// factor exp(3.45254e-7), so it may pass 1 by that much.
constexpr double kTableTolerance = 3.45254e-7;

// pvalues: the record carries the p-value (the single call).
void check_native_result(const char* call, int status, const tarvik_result& r, bool pvalues) {
  if (status != r.status) fail("%s returned %d but recorded %d", call, status, r.status);
  if (status != TARVIK_OK && status != TARVIK_INVALID_INPUT && status != TARVIK_TIME_LIMIT &&
      status != TARVIK_SIZE_LIMIT && status != TARVIK_CANCELLED)
    fail("%s returned %d: %.200s", call, status, r.message);
  if (::strnlen(r.message, sizeof r.message) == sizeof r.message) fail("%s left its message unterminated", call);
  if (::strnlen(r.note, sizeof r.note) == sizeof r.note) fail("%s left its note unterminated", call);
  if (status != TARVIK_OK) return;
  if (r.message[0] != '\0') fail("%s succeeded with a message", call);
  if (!pvalues) return;
  for (const auto& [what, p] : {std::pair{"pvalue", r.pvalue}, {"pvalue_low", r.pvalue_low},
                                {"pvalue_high", r.pvalue_high}, {"table_probability", r.table_probability}}) {
    if (!(p >= 0 && p <= 1)) fail("%s gave %s = %.17g, outside [0, 1]", call, what, p);
  }
  if (!(r.pvalue_low <= r.pvalue && r.pvalue <= r.pvalue_high) && r.method == TARVIK_METHOD_EXACT)
    fail("%s gave an exact p-value outside its interval", call);
}

// The counts, column by column as fexact reads them, turned row by row.
void check_native(Input& in, const std::vector<double>& table, std::size_t rows, std::size_t cols) {
  std::vector<double> by_rows;
  if (rows * cols <= table.size()) {
    for (std::size_t i = 0; i < rows; ++i) {
      for (std::size_t j = 0; j < cols; ++j) by_rows.push_back(table[i + j * rows]);
    }
  }
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = in.in(0, 3);          // 3: refused
  o.alternative = in.in(0, 3) % 3;
  o.time_limit = 0.5;
  o.memory_limit = std::uint64_t{1} << 28;
  o.draws = static_cast<std::uint64_t>(in.in(1, 2048));
  o.seed = in.byte();
  tarvik_result r;
  tarvik_result_init(&r);
  const int status = tarvik_fisher_exact(by_rows.empty() ? nullptr : by_rows.data(), rows, cols, &o, &r);
  check_native_result("tarvik_fisher_exact", status, r, true);

  // The same counts as 2 x 2 tables, every whole four.
  const std::size_t count = by_rows.size() / 4;
  Out pvalues(count + 1), statistics(count + 1);
  tarvik_result many;
  tarvik_result_init(&many);
  const int many_status = tarvik_fisher_exact_2x2_many(by_rows.empty() ? nullptr : by_rows.data(), count, &o,
                                                       statistics.data(), pvalues.data(), &many);
  check_native_result("tarvik_fisher_exact_2x2_many", many_status, many, false);
  pvalues.check_guards("tarvik_fisher_exact_2x2_many");
  statistics.check_guards("tarvik_fisher_exact_2x2_many");
  for (std::size_t k = 0; k < count; ++k) {
    if (many_status != TARVIK_OK) {
      if (pvalues.written(k) && many_status != TARVIK_TIME_LIMIT && many_status != TARVIK_CANCELLED)
        fail("tarvik_fisher_exact_2x2_many wrote a p-value and then refused");
      continue;
    }
    check_probability("tarvik_fisher_exact_2x2_many", "a p-value", pvalues[k], false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const double nrow = in.count(5), ncol = in.count(5);
  const std::int64_t rows = as_count(nrow), cols = as_count(ncol);
  // A leading dimension below the row count is refused before any read; one
  // above it must be backed by the array, so it stays small.
  double ldtabl = nrow;
  switch (in.byte() % 6) {
    case 0: ldtabl = nrow + 1; break;
    case 1: ldtabl = nrow - 1; break;
    case 2: ldtabl = in.count(8); break;
    default: break;
  }
  const std::int64_t ld = as_count(ldtabl);
  std::size_t cells = 1;
  if (rows > 0 && cols > 0 && rows * cols <= 1000 && ld >= rows) {
    if (ld * cols > 4096) ldtabl = nrow;
    cells = static_cast<std::size_t>(as_count(ldtabl) * cols);
  }
  const int high = in.flag() ? 3 : 9;
  std::vector<double> table(cells);
  bool whole = true;
  for (double& t : table) {
    t = in.count(high);
    whole = whole && t >= 0 && t == std::floor(t) && t <= high;
  }
  const Frozen frozen(table);

  double expected = 0, percent = 80, minimum = 1;
  if (in.flag()) {
    expected = in.flag() ? 5 : in.value();
    percent = in.flag() ? 80 : in.value();
    minimum = in.flag() ? 1 : in.value();
  }
  double workspace = 200000;
  switch (in.byte() % 6) {
    case 0: workspace = in.in(0, 4000); break;
    case 1: workspace = in.count(100); break;
    default: break;
  }
  Out observed(1), p_value(1), time = budget(in);
  Status status;
  const int rc = fexact(&nrow, &ncol, table.data(), &ldtabl, &expected, &percent, &minimum,
                        observed.data(), p_value.data(), &workspace, time.data(), nullptr,
                        &status.code, status.message.data());
  check_return("fexact", rc, 1);
  status.check("fexact");
  observed.check_guards("fexact");
  p_value.check_guards("fexact");
  time.check_guards("fexact");
  frozen.check("fexact", "table");
  if (status.code == 0 && whole) {
    check_probability("fexact", "the table probability", observed[0] / std::exp(kTableTolerance),
                      false);
    check_probability("fexact", "the p-value", p_value[0] / std::exp(kTableTolerance), false);
  }
  check_native(in, table, static_cast<std::size_t>(std::max<std::int64_t>(rows, 0)),
               static_cast<std::size_t>(std::max<std::int64_t>(cols, 0)));
  return 0;
}
