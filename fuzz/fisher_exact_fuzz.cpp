// fexact on hostile tables, leading dimensions, thresholds, workspaces and
// budgets.
#include <cmath>
#include <cstdint>

#include "support/arrays.hpp"
#include "support/checks.hpp"
#include "support/input.hpp"
#include "tarvik.h"

using namespace tarvik::fuzz;

namespace {

// The observed table's probability carries the comparison tolerance's
// factor exp(3.45254e-7), so it may pass 1 by that much.
constexpr double kTableTolerance = 3.45254e-7;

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
  return 0;
}
