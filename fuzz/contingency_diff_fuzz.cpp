// The stage walk of the exact 2 x c test against the pool walk, on margins
// the pool walk finishes in milliseconds, for both statistics and every
// kind of tail.
#include <cmath>
#include <cstdint>
#include <vector>

#include "contingency/exact_ct.hpp"
#include "contingency/limits.hpp"
#include "frame/budget.hpp"
#include "support/agree.hpp"
#include "support/arrays.hpp"
#include "support/input.hpp"

using namespace tarvik;
using namespace tarvik::fuzz;

// Builds a small 2 x c problem from the input bytes, solves it with exact_ct_compute and then
// exact_ct_reference, and fails when their endings or results disagree. Column totals come first,
// then a first row that fits inside them, then the statistic with its coefficients and observed
// value. Every choice is read from the bytes in turn, so adding or moving a read changes what a
// saved input means. Both engines run on one budget that is started once.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const int c = in.in(1, 6);
  contingency::CtProblem problem;
  problem.column_totals.resize(static_cast<std::size_t>(c));
  std::vector<std::int32_t> x(problem.column_totals.size());
  std::int64_t n = 0;
  const bool equal = in.flag();
  const int first = in.in(1, 9);
  for (std::size_t j = 0; j < x.size(); ++j) {
    problem.column_totals[j] = equal ? first : in.in(0, 9);
    x[j] = in.in(0, problem.column_totals[j]);
    n += problem.column_totals[j];
    problem.b += x[j];
  }
  // n divides the expected counts and the centre below.
  if (n == 0) return 0;
  problem.statistic = in.flag() ? contingency::kCtChiSquare : contingency::kCtLinear;
  std::vector<double> coefficients;
  double observed = 0, centre = 0;
  if (problem.statistic == contingency::kCtChiSquare) {
    // Expected counts, row 1 in the first c slots and row 2 in the next c. Totals {4, 2} with x =
    // {3, 0} give b = 3, n = 6 and coefficients {2, 1, 2, 1}; observed is then 0.5 + 0.5 + 1 + 1 =
    // 3.
    coefficients.resize(2 * x.size());
    for (std::size_t j = 0; j < x.size(); ++j) {
      coefficients[j] = problem.b * static_cast<double>(problem.column_totals[j]) / n;
      coefficients[x.size() + j] = (n - problem.b) * static_cast<double>(problem.column_totals[j]) / n;
    }
    for (std::size_t j = 0; j < x.size(); ++j) {
      // An empty column, or a row with no counts, has an expected count of 0, which the next lines
      // would divide by.
      if (!(coefficients[j] > 0) || !(coefficients[x.size() + j] > 0)) return 0;
      const double d1 = x[j] - coefficients[j];
      const double d2 = (problem.column_totals[j] - x[j]) - coefficients[x.size() + j];
      observed += d2 * d2 / coefficients[x.size() + j] + d1 * d1 / coefficients[j];
    }
  } else {
    coefficients.resize(x.size());
    const bool whole = in.flag();  // integer scores put the walk on a lattice
    for (std::size_t j = 0; j < x.size(); ++j) {
      coefficients[j] = whole ? in.in(-3, 6) : (in.in(0, 60) - 20) / 7.0;
      observed += x[j] * coefficients[j];
      // Sums to the mean of the score statistic under fixed margins: each column expects total * b
      // / n counts in row 1.
      centre += coefficients[j] * problem.column_totals[j] * problem.b / static_cast<double>(n);
    }
  }
  problem.coefficients = coefficients;
  const std::int32_t h = in.byte() < 170 ? 0 : (in.flag() ? 1 : 2);
  problem.walk = {observed, in.byte() < 200 ? centre : centre + in.in(-3, 3), h};

  Out time = roomy_budget();
  frame::Budget budget(time.data());
  budget.start();
  // A slot that neither run writes stays at -1 on both sides and compares equal.
  std::vector<double> fast(5, -1), reference(5, -1);
  const contingency::CtOutcome fast_out = contingency::exact_ct_compute(problem, budget);
  const contingency::CtOutcome reference_out = contingency::exact_ct_reference(problem, budget);
  const bool fast_ok = fast_out.ending.complete(), reference_ok = reference_out.ending.complete();
  if (!fast_ok || !reference_ok) {
    // The reference has its fixed stores; anything else they share.
    const bool store = reference_out.ending.end == frame::End::refused &&
                       reference_out.ending.code == 8;
    // Only the reference's refusal with code 8 excuses a one-sided ending. When both fail, the
    // input is dropped without comparing their codes.
    if (fast_ok != reference_ok && !store)
      fail("exact_ct: the fast engine %s where the reference %s", fast_ok ? "answered" : "failed",
           reference_ok ? "answered" : "failed");
    return 0;
  }
  contingency::write_ct_results(problem.statistic, fast_out.shares, fast);
  contingency::write_ct_results(problem.statistic, reference_out.shares, reference);
  const char* names[] = {"exact_ct left", "exact_ct point", "exact_ct right", "exact_ct p-value",
                         "exact_ct two-sided"};
  for (int i = 0; i < 5; ++i) check_close(names[i], fast[static_cast<std::size_t>(i)], reference[static_cast<std::size_t>(i)]);
  return 0;
}
