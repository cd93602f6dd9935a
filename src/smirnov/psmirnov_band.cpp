// P(D < d) by a walk over the anti-diagonals of the band.
//
// An interleaving is a monotone lattice path from (0, 0) to (s, l); it keeps
// D below d when every point (i, j) on it has |i l - j s| <= K, with
// K = floor(s d l - 1e-7) as in the row recurrence. Each point holds
//   v(i, j) = admissible paths to (i, j) / C(i + j, i),
// the chance that a random path to the point stays in the band, so that
//   v(i, j) = (i v(i - 1, j) + j v(i, j - 1)) / (i + j).
// That is a convex combination: every value lies in [0, 1] for any sizes, and
// nothing underflows unless the answer itself is below the smallest double.
// The points of one anti-diagonal i + j = t depend only on diagonal t - 1, so
// a diagonal carries no chain of dependent additions and vectorises. Its
// admissible i form an interval that moves by at most one per diagonal: only
// that interval is walked and stored, and the walk ends at once when it is
// empty.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "frame/memory.hpp"
#include "smirnov/band_steps.hpp"
#include "smirnov/psmirnov.hpp"

namespace tarvik::smirnov {
namespace {

struct Band {
  std::int64_t s = 0, l = 0;  // the smaller and the larger size
  std::int64_t limit = 0;     // K: a point is admissible when |i l - j s| <= K
  std::int64_t width = 0;     // the most admissible points on one diagonal
};

Band make_band(double d, std::int32_t m, std::int32_t n) {
  Band band;
  band.s = std::min(m, n);
  band.l = std::max(m, n);
  const double ds = static_cast<double>(band.s);
  const double dl = static_cast<double>(band.l);
  // D * s * l is a whole number; the 1e-7 keeps a d that D takes itself out.
  const double k = std::floor(ds * d * dl - 1e-7);
  const std::int64_t all = band.s * band.l;
  if (!(k >= 0)) {
    band.limit = -1;
  } else if (k >= static_cast<double>(all)) {
    band.limit = all;
  } else {
    band.limit = static_cast<std::int64_t>(k);
  }
  // The band's i on a diagonal lie in an interval of length 2K / (s + l).
  const std::int64_t total = band.s + band.l;
  const std::int64_t span = total > 0 ? 2 * std::max<std::int64_t>(band.limit, 0) / total : 0;
  band.width = std::min(band.s, span) + 1;
  return band;
}

// One diagonal: next[k + 1] for the admissible i = low + k, k < count, from
// the previous diagonal stored from i = low - shift (shift 0 or 1) with a
// zero on either side. ramp holds 0, 1, 2, ... as doubles.
void step_diagonal(const double* __restrict previous, double* __restrict next,
                   const double* __restrict ramp, std::int64_t count, std::int64_t shift,
                   double low, double t) {
  const double inverse = 1.0 / t;
  const double* up = previous + shift;        // (i - 1, j)
  const double* left = previous + shift + 1;  // (i, j - 1)
  constexpr std::int64_t kWidth = sizeof(Lanes) / sizeof(double);
  std::int64_t k = 0;
  for (; k + kWidth <= count; k += kWidth) {
    const Lanes i = low + load(ramp + k);
    const Lanes value = (i * load(up + k) + (t - i) * load(left + k)) * inverse;
    std::memcpy(next + k + 1, &value, sizeof value);
  }
  for (; k < count; ++k) {
    const double i = low + ramp[k];
    next[k + 1] = (i * up[k] + (t - i) * left[k]) * inverse;
  }
}

double walk(const Band& band, std::vector<double>& storage) {
  const std::int64_t s = band.s, l = band.l, total = s + l;
  const std::size_t row = static_cast<std::size_t>(band.width) + 2;
  double* previous = storage.data();
  double* next = previous + row;
  const double* ramp = next + row;

  // The band's bounds: ceil((t s - K) / T) = floor((t s - K - 1) / T) + 1
  // and floor((t s + K) / T).
  SteppedQuotient below(-band.limit - 1, total, s);
  SteppedQuotient above(band.limit, total, s);
  std::int64_t low = 0;  // the admissible interval of the previous diagonal
  previous[0] = 0;
  previous[1] = 1;  // (0, 0)
  previous[2] = 0;
  for (std::int64_t t = 1; t <= total; ++t) {
    below.advance();
    above.advance();
    const std::int64_t first = std::max({std::int64_t{0}, t - l, below.value() + 1});
    const std::int64_t last = std::min({s, t, above.value()});
    if (first > last) return 0;  // no path stays inside the band
    const std::int64_t count = last - first + 1;
    step_diagonal(previous, next, ramp, count, first - low, static_cast<double>(first),
                  static_cast<double>(t));
    next[0] = 0;
    next[count + 1] = 0;
    std::swap(previous, next);
    low = first;
  }
  return previous[s - low + 1];
}

}  // namespace

std::uint64_t band_bytes(double d, std::int32_t m, std::int32_t n) {
  if (std::isnan(d) || m < 0 || n < 0) return 0;
  const Band band = make_band(d, m, n);
  return 3 * (static_cast<std::uint64_t>(band.width) + 2) * sizeof(double);
}

double psmirnov2x(double d, std::int32_t m, std::int32_t n) {
  if (std::isnan(d)) return d;
  if (m < 0 || n < 0) return std::numeric_limits<double>::quiet_NaN();
  const Band band = make_band(d, m, n);
  if (band.s == 0) return band.l == 0 ? 1.0 : 0.0;
  if (band.limit < 0) return 0;               // (0, 0) itself lies outside
  if (band.limit == band.s * band.l) return 1;  // every path stays inside
  if (band_bytes(d, m, n) > frame::kWorkingMemoryCeiling) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  std::vector<double> storage;
  try {
    const std::size_t row = static_cast<std::size_t>(band.width) + 2;
    storage.resize(3 * row);
    double* ramp = storage.data() + 2 * row;
    for (std::size_t k = 0; k < row; ++k) ramp[k] = static_cast<double>(k);
  } catch (const std::bad_alloc&) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return walk(band, storage);
}

}  // namespace tarvik::smirnov
