// exact_ct (and the native 2 x c call on its table) and fisher_mc on tables,
// margins and options a host might send.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>

#include "support/arrays.hpp"
#include "support/checks.hpp"
#include "support/input.hpp"
#include "tarvik.h"
#include "tarvik/api.h"

using namespace tarvik::fuzz;

namespace {

// Drives exact_ct, tarvik_table_2xc and fisher_mc with tables that are mostly consistent, then
// checks statuses, guards around the outputs, unchanged inputs and the range of each probability.
// The input's first flag picks run_exact_ct or run_fisher_mc; run_exact_ct passes its table on to
// run_table_2xc, which reads its options from the bytes that remain. Rare byte values break one
// margin, count or coefficient at a time after the table is built, so the error paths are reached
// from inputs that are otherwise well formed. Shares that should add up to 1 may miss it by this
// constant.
constexpr double kSumSlack = 1e-9;

// The native call on the same table (its second row from the totals, which
// may lie below the first), with options from what is left of the input.
void run_table_2xc(Input& in, const std::vector<double>& x, const std::vector<double>& totals,
                   int statistic, const std::vector<double>& coefficients, double centre) {
  const std::size_t c = x.size();
  std::vector<double> table(x);
  // Appends row 2 behind row 1, giving the table by rows. A total replaced by 2 above an x of 5
  // makes this cell -3.
  for (std::size_t j = 0; j < c; ++j) table.push_back(totals[j] - x[j]);
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = in.in(0, 3);  // 3 is refused
  o.alternative = in.in(0, 2);
  o.draws = static_cast<std::uint64_t>(in.in(1, 2048));
  o.seed = static_cast<std::uint64_t>(in.in(0, 1000));
  o.time_limit = in.byte() >= 240 ? in.value() : 2;
  o.memory_limit = in.flag() ? std::uint64_t{1} << 20 : 0;
  // Under statistic 1 the vector holds 2c expected counts and not c scores, so the pointer stays
  // null.
  const double* scores = statistic == 2 && in.flag() ? coefficients.data() : nullptr;
  const double native_centre = in.flag() ? centre : std::nan("");
  tarvik_result r;
  tarvik_result_init(&r);
  const int rc = tarvik_table_2xc(table.data(), c, statistic, scores, native_centre, &o, &r);
  if (rc != r.status) fail("tarvik_table_2xc returned %d with status %d", rc, r.status);
  // These are the statuses the call may end with on this input; another one is reported as a
  // failure.
  if (rc != 0 && rc != 1 && rc != 7 && rc != 8 && rc != 10) fail("tarvik_table_2xc status %d", rc);
  // strnlen returns the full array size only when it finds no terminating zero.
  if (strnlen(r.message, sizeof r.message) == sizeof r.message) fail("tarvik_table_2xc message unterminated");
  if (strnlen(r.note, sizeof r.note) == sizeof r.note) fail("tarvik_table_2xc note unterminated");
  if (rc != 0) return;
  for (double p : {r.pvalue, r.pvalue_low, r.pvalue_high, r.pvalue_less, r.pvalue_greater,
                   r.pvalue_two_sided, r.probability_below, r.probability_equal, r.probability_above}) {
    check_probability("tarvik_table_2xc", "a probability", p, true);
  }
  check_probability("tarvik_table_2xc", "the p-value", r.pvalue, false);
  // An exact answer may leave the shares as NaN, and the sum is checked only when they are given.
  if (r.method == TARVIK_METHOD_EXACT && !std::isnan(r.probability_equal)) {
    const double sum = r.probability_below + r.probability_equal + r.probability_above;
    if (std::fabs(sum - 1) > kSumSlack) fail("tarvik_table_2xc's shares add up to %.17g", sum);
  }
}

void run_exact_ct(Input& in) {
  const double c = in.count(6);
  // Above 1000 columns the arrays stay empty, but c still goes to exact_ct as drawn.
  const std::size_t columns = extent(c) <= 1000 ? extent(c) : 0;
  // Row 1 of a 2 x c table and the column totals it lies in.
  std::vector<double> x(columns), totals(columns);
  double b = 0, n = 0;
  for (std::size_t j = 0; j < columns; ++j) {
    totals[j] = in.in(in.flag() ? 0 : 1, 12);
    x[j] = in.in(0, static_cast<int>(totals[j]));
    b += x[j];
    n += totals[j];
  }
  double row_count = 2;
  if (in.byte() >= 220) row_count = in.count(3);
  // At least two elements whatever row_count says, because both row totals are written next.
  std::vector<double> rows(extent(row_count) <= 1000 ? std::max<std::size_t>(extent(row_count), 2) : 2);
  rows[0] = b;
  rows[1] = n - b;
  // rows[1] and n keep their old values, so the row totals may no longer add up to n.
  if (in.byte() >= 230) rows[0] = in.count(static_cast<int>(n) + 2);
  // Runs after x, b and n are settled, so a changed total may fall below its x or disagree with n.
  for (std::size_t j = 0; j < columns; ++j)
    if (in.byte() >= 245) totals[j] = in.count(12);

  Out options(8);
  for (int i = 0; i < 8; ++i) options.data()[i] = 0;
  options.data()[0] = in.time_limit();
  // Usually 1 (chi-square) or 2 (linear scores); high bytes let through other numbers, which take
  // the linear branch below.
  const int statistic = in.byte() >= 240 ? as_count(in.count(3)) : 1 + (in.byte() & 1);
  options.data()[5] = statistic;
  const double h = in.byte() < 200 ? 0 : (in.flag() ? 1 : in.value());
  options.data()[7] = h;

  std::vector<double> coefficients;
  double observed = 0, centre = 0;
  const bool hostile = in.byte() >= 235;
  if (statistic == 1) {
    coefficients.resize(2 * columns);
    for (std::size_t j = 0; j < columns; ++j) {
      // Uses rows[0], not b, so the expected counts follow a row total that was replaced above.
      // Without counts they are 0, and the guards on the next lines leave such cells out of
      // observed.
      coefficients[j] = n > 0 ? rows[0] * totals[j] / n : 0;
      coefficients[columns + j] = n > 0 ? (n - rows[0]) * totals[j] / n : 0;
      if (coefficients[j] > 0) observed += (x[j] - coefficients[j]) * (x[j] - coefficients[j]) / coefficients[j];
      const double y = totals[j] - x[j], e = coefficients[columns + j];
      if (e > 0) observed += (y - e) * (y - e) / e;
    }
  } else {
    coefficients.resize(columns);
    for (std::size_t j = 0; j < columns; ++j) {
      coefficients[j] = in.in(0, 6);
      observed += x[j] * coefficients[j];
      centre += n > 0 ? coefficients[j] * totals[j] * rows[0] / n : 0;
    }
  }
  if (hostile) {
    for (double& v : coefficients)
      if (in.byte() >= 200) v = in.value();
    if (in.flag()) observed = in.value();
  }
  options.data()[6] = in.byte() >= 240 ? in.value() : centre;
  // sized takes the vectors over by move, so Frozen and the data() pointers must come after it.
  coefficients = sized(std::move(coefficients));
  totals = sized(std::move(totals));
  const Frozen frozen_coefficients(coefficients), frozen_totals(totals), frozen_rows(rows);

  Out results(5);
  Status status;
  check_return("exact_ct", exact_ct(coefficients.data(), &observed, &row_count, &c, rows.data(),
                                    totals.data(), results.data(), options.data(), &status.code,
                                    status.message.data()));
  status.check("exact_ct");
  results.check_guards("exact_ct");
  options.check_guards("exact_ct");
  frozen_coefficients.check("exact_ct", "coefficients");
  frozen_totals.check("exact_ct", "column totals");
  frozen_rows.check("exact_ct", "row totals");
  // Placed ahead of the status check, so the native call also sees tables that exact_ct has
  // refused.
  run_table_2xc(in, x, totals, statistic, coefficients, options.data()[6]);
  if (status.code != 0) {
    // Status 7 is the one failure after which results may already be written.
    if (status.code != 7 && !results.untouched())
      fail("exact_ct wrote results on status %g", status.code);
    return;
  }
  if (statistic == 1 && results.written(4)) fail("exact_ct wrote results[4] for chi-square");
  // The first three results are the shares left of, at and right of the observed value, and the
  // fourth is the p-value. Their sum is held to 1 only with h at 0 and with coefficients and
  // observed left as computed, since a hostile input may have replaced either.
  if (h == 0) {
    for (int i = 0; i < 4; ++i) check_probability("exact_ct", "a share", results[i], false);
    const double sum = results[0] + results[1] + results[2];
    if (!hostile && std::fabs(sum - 1) > kSumSlack) fail("exact_ct's shares add up to %.17g, not 1", sum);
  }
  if (statistic == 2) check_probability("exact_ct", "the two-sided share", results[4], false);
}

void run_fisher_mc(Input& in) {
  double r = in.count(4), c = in.count(4);
  // A table of no cells still has all its row (or column) totals read.
  if (as_count(r) > 4096 && as_count(c) == 0) r = 4096;
  if (as_count(c) > 4096 && as_count(r) == 0) c = 4096;
  const std::int64_t rows = as_count(r), cols = as_count(c);
  // A table without rows passes with 0 cells however many columns it has, which is why c was
  // capped at 4096 above: column_totals then gets 4096 zeros. A table of more than 1000 cells
  // leaves all three arrays empty while r and c keep their values.
  const bool fits = rows >= 0 && cols >= 0 && rows * cols <= 1000;
  const std::size_t nr = fits ? static_cast<std::size_t>(rows) : 0;
  const std::size_t nc = fits ? static_cast<std::size_t>(cols) : 0;
  std::vector<double> table(nr * nc), row_totals(nr), column_totals(nc);
  for (std::size_t i = 0; i < nr; ++i)
    for (std::size_t j = 0; j < nc; ++j) {
      const double t = in.count(8);
      table[i * nc + j] = t;
      row_totals[i] += t;
      column_totals[j] += t;
    }
  // The totals matched the table until here. A row total moves by at most 2 and may turn negative;
  // a column total is replaced outright.
  if (in.byte() >= 230 && nr > 0) row_totals[in.in(0, static_cast<int>(nr) - 1)] += in.in(-2, 2);
  if (in.byte() >= 230 && nc > 0) column_totals[in.in(0, static_cast<int>(nc) - 1)] = in.count(20);
  table = sized(std::move(table));
  row_totals = sized(std::move(row_totals));
  column_totals = sized(std::move(column_totals));
  const double draws = in.count(60), seed = in.seed();
  Out results(2), time = budget(in);
  Status status;
  check_return("fisher_mc", fisher_mc(table.data(), row_totals.data(), column_totals.data(), &r,
                                      &c, results.data(), &draws, &seed, time.data(), &status.code,
                                      status.message.data()));
  check_call("fisher_mc", status, results, time);
  if (refused("fisher_mc", status, results)) return;
  check_probability("fisher_mc", "the p-value", results[0], true);
  check_probability("fisher_mc", "the table probability", results[1], true);

  // The replay repeats the whole simulation, so it is kept to completed runs with few draws.
  if (status.code == 0 && as_count(draws) <= kRepeatDraws) {
    // Same table, draws and seed, but fresh results, time and status for each run, so that only
    // the seed can decide the two results.
    check_seed_replays("fisher_mc", 2, [&](Out& again, Out& time_again, Status& st) {
      fisher_mc(table.data(), row_totals.data(), column_totals.data(), &r, &c, again.data(), &draws,
                &seed, time_again.data(), &st.code, st.message.data());
    });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  if (in.flag())
    run_exact_ct(in);
  else
    run_fisher_mc(in);
  return 0;
}
