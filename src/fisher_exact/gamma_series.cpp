/*
 * Sums the power series with its first term scaled to 1, each further term being the last times y
 * / t, and multiplies by the leading factor at the end.
 */
#include "fisher_exact/gamma_series.hpp"

#include <cmath>

#include "kernel/log_gamma.hpp"

namespace tarvik::fexact {

double gamma_series(double y, double a) {
  if (y <= 0 || a <= 0) return 0;
  const double g = std::exp(a * std::log(y) - kernel::log_gamma(a + 1) - y);
  if (g == 0) return 0;
  double term = 1, sum = 1, t = a;
  do {
    t = t + 1;
    term = term * y / t;
    sum = sum + term;
  } while (term > sum * 1e-6);
  return sum * g;
}

}  // namespace tarvik::fexact
