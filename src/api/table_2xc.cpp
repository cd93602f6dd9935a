// The native test of a statistic of a 2 x c table.
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "api/answer.hpp"
#include "api/input_policy.hpp"
#include "api/native_call.hpp"
#include "contingency/ct_random_row.hpp"
#include "contingency/exact_ct.hpp"
#include "kernel/tolerance.hpp"
#include "tarvik/api.h"

using namespace tarvik;
using namespace tarvik::contingency;

namespace {

constexpr double kLargestTotal = 2147483647.0;  // the engines count in 32 bits

// The table as the engines take it: the columns that hold observations, b,
// and the statistic's coefficients (expected counts of both rows, or
// scores).
struct Table2xc {
  // Runs parallel to first_row, with one entry for each column kept; positions here are not the
  // caller's column numbers once an empty column has been dropped.
  std::vector<std::int32_t> totals;
  std::vector<std::int64_t> first_row;
  // The linear statistic has one score per kept column. The chi-square has twice as many entries:
  // the first row's expected counts, then the second row's.
  std::vector<double> coefficients;
  std::int64_t b = 0, n = 0;
};

// Reads the table and refuses what the test cannot serve; true when it may
// run.
bool read_table(api::NativeCall& call, const double* table, std::size_t columns, int statistic,
                const double* scores, double centre, Table2xc& out) {
  const bool chisq = statistic == TARVIK_2XC_CHISQ;
  if (!chisq && statistic != TARVIK_2XC_LINEAR) {
    call.refuse(TARVIK_INVALID_INPUT,
                "The statistic - %d - must be 1 (TARVIK_2XC_CHISQ) or 2 (TARVIK_2XC_LINEAR).",
                statistic);
    return false;
  }
  if (!api::policy::present(call, table, "table")) return false;
  if (columns == 0) {
    call.refuse(TARVIK_INVALID_INPUT, "The number of columns - 0 - is less than 1.");
    return false;
  }
  std::size_t cells = 0;
  double total = 0;
  // The product must succeed before cells is used as the length of the span, which the short
  // circuit ensures.
  if (!api::policy::multiply_sizes(call, 2, columns, "cells", cells) ||
      !api::policy::table_counts(call, std::span(table, cells), columns, "table", total)) {
    return false;
  }
  if (chisq && call.alternative() == TARVIK_LESS) {
    call.refuse(TARVIK_INVALID_INPUT,
                "The chi-square has an upper tail only; the alternative TARVIK_LESS is refused.");
    return false;
  }
  if (chisq && scores) {
    call.refuse(TARVIK_INVALID_INPUT, "The chi-square takes no scores; pass NULL.");
    return false;
  }
  if (scores && !api::policy::finite_values(call, std::span(scores, columns), "scores")) {
    return false;
  }
  // Only the two-sided linear test measures distance from a centre. NaN stands for a centre not
  // given: it passes both checks here and is later replaced by the expectation.
  const bool centred = !chisq && call.alternative() == TARVIK_TWO_SIDED;
  if (!centred && !std::isnan(centre)) {
    call.refuse(TARVIK_INVALID_INPUT,
                "The centre - %g - is used only by the two-sided linear statistic; pass NaN.",
                centre);
    return false;
  }
  if (centred && std::isinf(centre)) {
    call.refuse(TARVIK_INVALID_INPUT, "The centre - %g - is not a finite number.", centre);
    return false;
  }

  double b = 0, largest_statistic = 0;
  std::vector<double> kept_scores;
  for (std::size_t j = 0; j < columns; ++j) {
    // The table is stored row by row, so the second row starts at table[columns]. For 3 columns
    // and {3, 0, 1, 2, 0, 4} the column totals are 5, 0 and 5; the middle one is dropped, leaving
    // totals {5, 5}, first_row {3, 1}, b = 4 and n = 10.
    const double x = table[j], column = x + table[columns + j];
    b += x;
    // Must come before the cast to 32 bits below, which could not hold a larger total.
    if (column > kLargestTotal) {
      call.refuse(TARVIK_SIZE_LIMIT, "The total of column %zu of table - %.0f - exceeds %.0f.", j,
                  column, kLargestTotal);
      return false;
    }
    // A column without observations adds nothing to either statistic (and
    // no expected count to the chi-square).
    if (column == 0) continue;
    out.totals.push_back(static_cast<std::int32_t>(column));
    out.first_row.push_back(static_cast<std::int64_t>(x));
    // Default scores follow the caller's column number, not the position among the kept columns:
    // if the second of three columns is empty, the others still score 1 and 3.
    const double score = scores ? scores[j] : static_cast<double>(j + 1);
    kept_scores.push_back(score);
    // A first-row count is at most its column's total, so this sum bounds the size of any linear
    // statistic. If it overflows to infinity, the check after the loop refuses the scores.
    largest_statistic += std::abs(score) * column;
  }
  if (b > kLargestTotal) {
    call.refuse(TARVIK_SIZE_LIMIT, "The total of row 0 of table - %.0f - exceeds %.0f.", b,
                kLargestTotal);
    return false;
  }
  out.b = static_cast<std::int64_t>(b);
  out.n = static_cast<std::int64_t>(total);
  // An empty row would have expected counts of 0 throughout, and the chi-square divides by them.
  if (chisq && (out.b == 0 || out.b == out.n)) {
    call.refuse(TARVIK_INVALID_INPUT,
                "The chi-square needs counts in both rows; row %d of table adds up to 0.",
                out.b == 0 ? 0 : 1);
    return false;
  }
  if (!std::isfinite(largest_statistic)) {
    call.refuse(TARVIK_INVALID_INPUT,
                "The scores are too large: the statistic can pass the range of a double.");
    return false;
  }
  if (chisq) {
    const double nd = static_cast<double>(out.n), bd = static_cast<double>(out.b);
    // Row total times column total over n. With b = 4, n = 10 and totals {5, 5} the first row
    // expects 2 and 2, the second 3 and 3.
    for (std::int32_t t : out.totals) out.coefficients.push_back(bd * t / nd);
    for (std::int32_t t : out.totals) out.coefficients.push_back((nd - bd) * t / nd);
  } else {
    out.coefficients = std::move(kept_scores);
  }
  return true;
}

// The tails one statistic reaches against the observed one.
struct Tails {
  double observed = 0, centre = 0;
  bool linear = false;

  unsigned operator()(double t) const {
    // The tolerance widens each tail slightly, so a statistic equal to the observed one except for
    // rounding still counts as reaching it.
    const double f = kernel::statistic_tolerance();
    const bool upper = t >= observed - f;
    // The chi-square has one tail, so all three bits are set together and the count is the same
    // whichever alternative is looked up.
    if (!linear) return upper ? api::kEveryTail : 0u;
    unsigned bits = upper ? api::kGreaterTail : 0u;
    if (t <= observed + f) bits |= api::kLessTail;
    // With observed 12 and centre 10, a draw of 8 lies just as far from the centre, so it sets the
    // two-sided and less bits but not the greater one. A draw of 12 sets all three.
    if (std::abs(t - centre) >= std::abs(observed - centre) - f) bits |= api::kTwoSidedTail;
    return bits;
  }
};

}  // namespace

int tarvik_table_2xc(const double* table, size_t columns, int statistic, const double* scores,
                     double centre, const tarvik_options* options, tarvik_result* result) {
  api::NativeCall call(options, result);
  return call.run([&] {
    Table2xc t;
    if (!read_table(call, table, columns, statistic, scores, centre, t)) {
      return call.result().status;
    }
    const bool linear = statistic == TARVIK_2XC_LINEAR;
    const int alternative = call.alternative();
    // Stays false for the chi-square even under the two-sided alternative, so its exact p-value is
    // the upper tail.
    const bool two_sided = linear && alternative == TARVIK_TWO_SIDED;
    const std::int32_t kind = linear ? kCtLinear : kCtChiSquare;
    tarvik_result& r = call.result();

    const double observed = ct_statistic(t.coefficients, t.totals, t.first_row, kind);
    r.statistic = observed;
    Tails tails{observed, 0, linear};
    if (linear) {
      double sum = 0;
      for (std::size_t j = 0; j < t.totals.size(); ++j) sum += t.coefficients[j] * t.totals[j];
      // The mean of the linear statistic with the margins fixed: with scores 1 and 3, totals {5,
      // 5}, b = 4 and n = 10 it is 0.4 * 20 = 8.
      r.expectation = static_cast<double>(t.b) / static_cast<double>(t.n) * sum;
      tails.centre = std::isnan(centre) ? r.expectation : centre;
      if (two_sided) r.centre = tails.centre;
    }

    auto exact = [&](frame::Budget& budget) {
      CtProblem problem;
      problem.coefficients = t.coefficients;
      // The cast cannot overflow, since read_table has refused a first row whose total exceeds the
      // 32-bit limit.
      problem.b = static_cast<std::int32_t>(t.b);
      problem.column_totals = t.totals;
      problem.statistic = kind;
      problem.walk = {observed, tails.centre, 0,
                      two_sided ? CtTailRule::every_tail : CtTailRule::one_sided};
      problem.weights = CtWeights::saddle_point;
      const CtOutcome out = exact_ct_compute(problem, budget);
      // An incomplete search returns before any probability is written, so partial shares do not
      // reach the record.
      if (!out.ending.complete()) return out.ending;
      const CtTails& s = out.shares;
      // The point probability belongs to both tails, so the two can add up to more than 1: shares
      // of 0.2 left, 0.1 point and 0.7 right give less = 0.3 and greater = 0.8.
      const double less = s.left + s.point, greater = s.right + s.point;
      if (!two_sided) {
        r.probability_below = s.left;
        r.probability_equal = s.point;
        r.probability_above = s.right;
      }
      if (linear) {
        r.pvalue_less = less;
        r.pvalue_greater = greater;
        if (two_sided) r.pvalue_two_sided = s.two_sided;
      }
      r.pvalue = alternative == TARVIK_LESS ? less : two_sided ? s.two_sided : greater;
      return out.ending;
    };
    auto make_draw = [&] {
      // Each call builds a fresh row sampler from t, which is not moved from, and copies tails, so
      // draws are judged by the same observed value and centre as the exact search.
      return [row = CtRandomRow(t.coefficients, static_cast<std::int32_t>(t.b), t.totals, kind),
              tails](kernel::Generators& g, frame::Budget& budget) mutable {
        return tails(row.draw(g, budget));
      };
    };
    return api::answer(call, exact, make_draw, linear);
  });
}
