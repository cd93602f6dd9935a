#include "smirnov/pooled_runs.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/tolerance.hpp"

namespace tarvik::smirnov {

PooledRuns pool_runs(std::span<const double> x, std::span<const double> y) {
  PooledRuns runs;
  runs.nx = static_cast<std::int64_t>(x.size());
  runs.ny = static_cast<std::int64_t>(y.size());
  std::vector<double> a(x.begin(), x.end()), b(y.begin(), y.end());
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  runs.sizes.resize(a.size() + b.size());
  runs.from_x.resize(a.size() + b.size());
  std::size_t i = 0, j = 0, r = 0;
  while (i < a.size() || j < b.size()) {
    const double v = j == b.size() || (i < a.size() && a[i] < b[j]) ? a[i] : b[j];
    std::int32_t in_x = 0, in_y = 0;
    for (; i < a.size() && a[i] == v; ++i) ++in_x;
    for (; j < b.size() && b[j] == v; ++j) ++in_y;
    runs.sizes[r] = in_x + in_y;
    runs.from_x[r] = in_x;
    runs.longest = std::max(runs.longest, in_x + in_y);
    ++r;
  }
  runs.sizes.resize(r);
  runs.from_x.resize(r);
  return runs;
}

Excursions excursions(const PooledRuns& runs) {
  Excursions e;
  const double nx = static_cast<double>(runs.nx), ny = static_cast<double>(runs.ny);
  std::int64_t i = 0, j = 0;
  for (std::size_t r = 0; r < runs.sizes.size(); ++r) {
    i += runs.from_x[r];
    j += runs.sizes[r] - runs.from_x[r];
    const std::int64_t g = i * runs.ny - j * runs.nx;
    if (g < e.above && -g < e.below) continue;
    // Ends with the same g may round apart: the largest double, as a
    // maximum taken over doubles gives it.
    const double f = static_cast<double>(i) / nx, h = static_cast<double>(j) / ny;
    if (g > e.above || (g == e.above && f - h > e.greater)) {
      e.above = g;
      e.greater = f - h;
    }
    if (-g > e.below || (-g == e.below && h - f > e.less)) {
      e.below = -g;
      e.less = h - f;
    }
  }
  return e;
}

std::int64_t tolerance_steps(std::int64_t nx, std::int64_t ny) {
  return static_cast<std::int64_t>(std::floor(kernel::statistic_tolerance() *
                                              static_cast<double>(nx) * static_cast<double>(ny)));
}

Reach reach(const Excursions& observed, std::int64_t nx, std::int64_t ny, Side side) {
  const std::int64_t steps = tolerance_steps(nx, ny);
  const std::int64_t never = unreachable(nx, ny);
  switch (side) {
    case Side::greater:
      return {observed.above - steps, never};
    case Side::less:
      return {never, observed.below - steps};
    case Side::two_sided:
      break;
  }
  const std::int64_t both = std::max(observed.above, observed.below) - steps;
  return {both, both};
}

double statistic(const Excursions& observed, Side side) {
  switch (side) {
    case Side::greater:
      return observed.greater;
    case Side::less:
      return observed.less;
    case Side::two_sided:
      break;
  }
  if (observed.above != observed.below) {
    return observed.above > observed.below ? observed.greater : observed.less;
  }
  return std::max(observed.greater, observed.less);
}

}  // namespace tarvik::smirnov
