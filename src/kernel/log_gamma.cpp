#include "kernel/log_gamma.hpp"

#include <cmath>
#include <limits>

namespace tarvik::kernel {
namespace {

// The series constants to 15 significant digits, used as they stand.
constexpr double kHalfLogTwoPi = 0.918938533204673;
constexpr double kC7 = 0.000595238095238;
constexpr double kC5 = 0.000793650793651;
constexpr double kC3 = 0.002777777777778;
constexpr double kC1 = 0.083333333333333;

}  // namespace

double log_gamma(double x) {
  if (x < 0) return 0;
  // The series would give inf - inf there.
  if (x == std::numeric_limits<double>::infinity()) return x;
  double z = x;
  double c = 0;
  if (z < 7) {
    // Shift the argument up to 7 and take the product back out.
    double p = z;
    z = z + 1;
    while (z < 7) {
      p = p * z;
      z = z + 1;
    }
    c = -std::log(p);
  }
  const double r = 1 / (z * z);
  const double s = ((((kC5 - r * kC7) * r - kC3) * r + kC1) / z);
  const double t = ((std::log(z) * (z - 0.5)) + c - z) + kHalfLogTwoPi;
  return s + t;
}

}  // namespace tarvik::kernel
