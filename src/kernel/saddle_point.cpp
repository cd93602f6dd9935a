/*
 * Builds log-probabilities of counts from two pieces, the Stirling error of a count and its
 * deviance from an expected value. The binomial uses both directly, and the hypergeometric
 * combines three binomials. The multinomial and table forms pair the deviance with
 * log_factorial_excess, which adds the square-root factor of Stirling's formula to the error.
 * Results are natural logarithms, so a certain outcome gives 0.
 */
#include "kernel/saddle_point.hpp"

#include <cmath>
#include <numbers>

namespace tarvik::kernel {
namespace {

// ln n! - ln(sqrt(2 pi n) (n / e)^n) for n = 0..15, from 40-digit arithmetic.
constexpr double kStirlingError[16] = {
    0.0,
    0.08106146679532725821967026,
    0.04134069595540929409382208,
    0.02767792568499833914878929,
    0.02079067210376509311152277,
    0.01664469118982119216319487,
    0.01387612882307074799874573,
    0.01189670994589177009505572,
    0.01041126526197209649747857,
    0.009255462182712732917728637,
    0.008330563433362871256469319,
    0.007573675487951840794972024,
    0.006942840107209529865664153,
    0.006408994188004207068439631,
    0.005951370112758847735624416,
    0.00555473355196280137103869,
};

// Magnitudes of the series 1/(12n) - 1/(360n^3) + 1/(1260n^5) - 1/(1680n^7) + 1/(1188n^9); the
// nested subtractions in stirling_error supply the alternating signs.
constexpr double kS0 = 1.0 / 12, kS1 = 1.0 / 360, kS2 = 1.0 / 1260, kS3 = 1.0 / 1680,
                 kS4 = 1.0 / 1188;

constexpr double kLog2Pi = 1.8378770664093454835606594728112;  // ln(2 pi)

}  // namespace

double stirling_error(double n) {
  if (n <= 15) {
    const double whole = std::floor(n);
    if (whole == n && n >= 0) return kStirlingError[static_cast<int>(n)];
    // Not reached by counts; the definition itself (lgamma_r: lgamma
    // writes a global).
    int sign = 0;
    return ::lgamma_r(n + 1, &sign) - (n + 0.5) * std::log(n) + n - 0.5 * kLog2Pi;
  }
  const double nn = n * n;
  // Each further term carries another factor of 1 / n^2, so larger n needs fewer of them.
  if (n > 500) return (kS0 - kS1 / nn) / n;
  if (n > 80) return (kS0 - (kS1 - kS2 / nn) / nn) / n;
  if (n > 35) return (kS0 - (kS1 - (kS2 - kS3 / nn) / nn) / nn) / n;
  return (kS0 - (kS1 - (kS2 - (kS3 - kS4 / nn) / nn) / nn) / nn) / n;
}

double log_factorial_excess(double m) {
  // The guard keeps log(0) out. At m = 1 the sum is 0.08106 + 0.91894 = 1, which is ln 1! - (1 ln
  // 1 - 1).
  return m > 0 ? stirling_error(m) + 0.5 * (kLog2Pi + std::log(m)) : 0.0;
}

double deviance(double x, double m) {
  // x ln(x / m) tends to 0 with x, which leaves m; evaluating it directly would give 0 times minus
  // infinity.
  if (x == 0) return m;
  if (std::fabs(x - m) < 0.1 * (x + m)) {
    // x ln(x / m) + m - x as the series 2 x sum_j v^(2j+1) / (2j+1) - (x - m) v.
    const double v = (x - m) / (x + m);
    // Here |v| < 0.1, so each power of v^2 shrinks the term more than a hundredfold and the loop
    // ends once adding one no longer changes s. For x = 100, m = 90, s starts at 0.52632 and the
    // first pass brings it to 0.53604, against a limit of 0.53605.
    double s = (x - m) * v;
    double ej = 2 * x * v;
    const double v2 = v * v;
    for (int j = 1; j < 1000; ++j) {
      ej *= v2;
      const double next = s + ej / (2 * j + 1);
      if (next == s) return next;
      s = next;
    }
    return s;
  }
  return x * std::log(x / m) + m - x;
}

double log_binomial_probability(double x, double n, double p, double q) {
  // At x = 0 and x = n the general formula would divide by zero, but only one power remains. log1p
  // takes the smaller of p and q, so that a tiny one is not lost in rounding 1 - p.
  if (x == 0) return n == 0 ? 0.0 : n * (p < 0.5 ? std::log1p(-p) : std::log(q));
  if (x == n) return n * (q < 0.5 ? std::log1p(-q) : std::log(p));
  const double rest = n - x;
  // For x = 1, n = 2, p = q = 0.5 both deviances are 0 and the rest is 0.04134 - 0.16212 -
  // 0.57236, about -0.6931, or ln 0.5.
  return stirling_error(n) - stirling_error(x) - stirling_error(rest) - deviance(x, n * p) -
         deviance(rest, n * q) + 0.5 * std::log(n / (2 * std::numbers::pi * x * rest));
}

double log_hypergeometric_probability(double x, double successes, double failures, double n) {
  // P(X = x) = b(x; r, p) b(n - x; s, p) / b(n; r + s, p) for any p; p = n / (r + s)
  // puts every term near its mode.
  const double total = successes + failures;
  // Drawing nothing or everything has a single outcome, and p would be 0 or 1, outside what the
  // binomial accepts.
  if (n == 0 || n == total) return 0.0;
  const double p = n / total;
  // Taken from the counts and not as 1 - p, which would lose digits when p is near 1.
  const double q = (total - n) / total;
  return log_binomial_probability(x, successes, p, q) +
         log_binomial_probability(n - x, failures, p, q) - log_binomial_probability(n, total, p, q);
}

double log_multinomial_probability(std::span<const double> x, std::span<const double> p) {
  double n = 0;
  for (double c : x) n += c;
  if (n == 0) return 0.0;
  double sum = log_factorial_excess(n);
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Because the p[i] sum to 1, the m - x parts of the deviances cancel over the categories,
    // leaving the x ln(x / m) terms. A zero count must therefore still add its deviance, n * p[i].
    sum -= deviance(x[i], n * p[i]);
    if (x[i] > 0) sum -= log_factorial_excess(x[i]);
  }
  return sum;
}

double log_table_probability(std::span<const double> cells, std::span<const double> row_totals,
                             std::span<const double> column_totals) {
  double n = 0;
  for (double r : row_totals) n += r;
  double sum = -log_factorial_excess(n);
  for (double r : row_totals) sum += log_factorial_excess(r);
  for (double c : column_totals) sum += log_factorial_excess(c);
  const std::size_t columns = column_totals.size();
  for (std::size_t i = 0; i < row_totals.size(); ++i) {
    for (std::size_t j = 0; j < columns; ++j) {
      const double cell = cells[i * columns + j];
      // Cells are read row by row. In a row or column whose total is 0 the expectation and the
      // cells are both 0, and deviance returns before dividing by that expectation. n itself must
      // be positive.
      sum -= deviance(cell, row_totals[i] * column_totals[j] / n) + log_factorial_excess(cell);
    }
  }
  return sum;
}

}  // namespace tarvik::kernel
