/*
 * Samples the statistic of a random two-row table without storing its row, and computes the same
 * statistic for a given row. CtRandomRow::draw goes through the columns, has
 * ct_hypergeometric_draw pick each count but the last from what is still to place, and adds that
 * count's ct_arc_increment at once. ct_statistic adds the same terms in the same order. Both
 * sampling loops tick the caller's budget.
 */
#include "contingency/ct_random_row.hpp"

#include <algorithm>
#include <cmath>

#include "contingency/ct_network.hpp"
#include "kernel/saddle_point.hpp"

namespace tarvik::contingency {

double ct_statistic(std::span<const double> coefficients, std::span<const std::int32_t> totals,
                    std::span<const std::int64_t> x, std::int32_t statistic) {
  double t = 0;
  for (std::size_t j = 0; j < totals.size(); ++j) {
    t += ct_arc_increment(coefficients, j, totals.size(), totals[j],
                          static_cast<std::int32_t>(x[j]), statistic);
  }
  return t;
}

std::int64_t ct_hypergeometric_draw(kernel::Generators& g, std::int64_t successes,
                                    std::int64_t failures, std::int64_t draws,
                                    frame::Budget& budget) {
  // Draws beyond the failures must be successes: 5 successes, 3 failures and 6 draws give the
  // range 3 to 5.
  const std::int64_t lo = std::max<std::int64_t>(0, draws - failures);
  const std::int64_t hi = std::min(successes, draws);
  // A single possible value uses up no random number.
  if (lo >= hi) return lo;
  const double k = static_cast<double>(successes), f = static_cast<double>(failures),
               d = static_cast<double>(draws);
  // With 5, 3 and 6 this is floor(7 * 6 / 10) = 4, whose probability is 15/28.
  const auto mode = std::clamp(
      static_cast<std::int64_t>(std::floor((d + 1) * (k + 1) / (k + f + 2))), lo, hi);
  const double at_mode =
      std::exp(kernel::log_hypergeometric_probability(static_cast<double>(mode), k, f, d));
  // From here u is the mass still to cross; each visited term is subtracted until none is left.
  double u = kernel::uniform_draw(g) - at_mode;
  if (u <= 0) return mode;
  // The larger of the next terms on either side goes first, so the search
  // takes about as many steps as the draw lies from the mode.
  std::int64_t up = mode, down = mode;
  double p_up = at_mode, p_down = at_mode;
  for (;;) {
    const double xu = static_cast<double>(up), xd = static_cast<double>(down);
    // Ratios of neighbouring terms avoid a fresh log probability: from 4, up gives 3/28 and down
    // 10/28, so 3 is tried first.
    const double next_up = up < hi ? p_up * ((k - xu) * (d - xu)) / ((xu + 1) * (f - d + xu + 1)) : 0;
    const double next_down =
        down > lo ? p_down * (xd * (f - d + xd)) / ((k - xd + 1) * (d - xd + 1)) : 0;
    // What rounding leaves of the mass past both ends goes to the mode.
    if (!(next_up > 0) && !(next_down > 0)) return mode;
    if (next_up >= next_down) {
      ++up;
      p_up = next_up;
      u -= next_up;
      if (u <= 0) return up;
    } else {
      --down;
      p_down = next_down;
      u -= next_down;
      if (u <= 0) return down;
    }
    if (budget.tick()) return mode;
  }
}

CtRandomRow::CtRandomRow(std::span<const double> coefficients, std::int32_t b,
                         std::span<const std::int32_t> column_totals, std::int32_t statistic)
    : coefficients_(coefficients), b_(b), totals_(column_totals), statistic_(statistic) {
  for (std::int32_t t : column_totals) n_ += t;
}

double CtRandomRow::draw(kernel::Generators& g, frame::Budget& budget) {
  std::int64_t left = b_, rest = n_;
  double t = 0;
  const std::size_t c = totals_.size();
  for (std::size_t j = 0; j < c; ++j) {
    const std::int64_t total = totals_[j];
    // Taken off before the draw, so rest counts only later columns, the failures.
    rest -= total;
    // The last column takes the remainder, which makes the row sum to b_.
    const std::int64_t x = j + 1 == c ? left : ct_hypergeometric_draw(g, total, rest, left, budget);
    left -= x;
    t += ct_arc_increment(coefficients_, j, c, totals_[j], static_cast<std::int32_t>(x),
                          statistic_);
    if (budget.tick()) break;
  }
  return t;
}

}  // namespace tarvik::contingency
