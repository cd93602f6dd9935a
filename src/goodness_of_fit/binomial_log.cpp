/*
 * Builds the log probability from Stirling errors and deviances instead of subtracting large log
 * factorials.
 */
#include "goodness_of_fit/binomial_log.hpp"

#include <cmath>
#include <numbers>

#include "kernel/saddle_point.hpp"

namespace tarvik::gof {

double log_binomial(double x, double n, double p) {
  // No trials leave one outcome, probability 1, hence log 0.
  if (n == 0) return 0;
  const double mean = n * p;
  const double rest_mean = n - mean;
  // With no count on one side the Stirling forms drop out.
  if (x == 0) return -mean - kernel::deviance(n, rest_mean);
  if (x == n) return -rest_mean - kernel::deviance(n, mean);
  // Here x and rest are both positive, so the last logarithm's divisor is not zero.
  const double rest = n - x;
  return kernel::stirling_error(n) - kernel::stirling_error(x) - kernel::stirling_error(rest) -
         kernel::deviance(x, mean) - kernel::deviance(rest, rest_mean) +
         0.5 * std::log(n / (2 * std::numbers::pi * x * rest));
}

}  // namespace tarvik::gof
