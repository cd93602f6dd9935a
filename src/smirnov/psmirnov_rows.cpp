// The row recurrence as first specified: each row of path counts divided by
// C(i + l, i), one pass over every lattice point.
#include "smirnov/psmirnov.hpp"

#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace tarvik::smirnov {

double psmirnov2x_rows(double d, std::int32_t m, std::int32_t n, std::span<double> row) {
  // A NaN d fails every comparison below and would pass every path: 1.
  if (std::isnan(d)) return d;
  const std::int64_t s = m < n ? m : n;
  const std::int64_t l = m < n ? n : m;
  const double ds = static_cast<double>(s);
  const double dl = static_cast<double>(l);
  // D * s * l is a whole number, so q lies halfway between two values D
  // takes; the 1e-7 keeps a d that D takes itself out of the count.
  const double q = (std::floor(ds * d * dl - 1e-7) + 0.5) / (dl * ds);
  double* u = row.data();
  for (std::int64_t j = 0; j <= l; ++j) {
    u[j] = static_cast<double>(j) / dl > q ? 0.0 : 1.0;
  }
  // After pass i, u[j] holds the admissible paths to (i, j) over C(i + l, i).
  for (std::int64_t i = 1; i <= s; ++i) {
    const double di = static_cast<double>(i);
    const double w = di / (di + dl);
    const double x = di / ds;
    u[0] = x > q ? 0.0 : w * u[0];
    for (std::int64_t j = 1; j <= l; ++j) {
      u[j] = std::fabs(x - static_cast<double>(j) / dl) > q ? 0.0 : w * u[j] + u[j - 1];
    }
  }
  return u[l];
}

double psmirnov2x_rows(double d, std::int32_t m, std::int32_t n) {
  if (m < 0 || n < 0) return std::numeric_limits<double>::quiet_NaN();
  const std::size_t slots = static_cast<std::size_t>(m < n ? n : m) + 2;
  std::vector<double> row;
  try {
    row.resize(slots);
  } catch (const std::bad_alloc&) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return psmirnov2x_rows(d, m, n, row);
}

}  // namespace tarvik::smirnov
