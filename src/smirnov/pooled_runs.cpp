#include "smirnov/pooled_runs.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "kernel/tolerance.hpp"
#include "smirnov/ascending_keys.hpp"

namespace tarvik::smirnov {
namespace {

// A new end of a run at i values of x and j of y, with g = i ny - j nx.
void record_end(Excursions& e, std::int64_t g, std::int64_t i, std::int64_t j, double nx,
                double ny) {
  // Ends with the same g may round apart: the largest double, as a maximum
  // taken over doubles gives it.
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

}  // namespace

PooledRuns pool_runs(std::span<const double> x, std::span<const double> y) {
  PooledRuns runs;
  const std::int64_t nx = static_cast<std::int64_t>(x.size());
  const std::int64_t ny = static_cast<std::int64_t>(y.size());
  runs.nx = nx;
  runs.ny = ny;
  // Both samples as ascending keys, each followed by a key above every
  // finite value's: the merge below needs no test for a sample's end.
  const std::size_t largest = std::max(x.size(), y.size());
  const std::size_t needed = x.size() + y.size() + 2 + (largest >= kDigitSortFrom ? largest : 0);
  std::array<std::uint64_t, 258> small;  // the keys of small samples
  std::vector<std::uint64_t> large;
  std::uint64_t* a = small.data();
  if (needed > small.size()) {
    large.resize(needed);
    a = large.data();
  }
  std::uint64_t* b = a + nx + 1;
  std::uint64_t* scratch = b + ny + 1;
  ascending_keys(x, a, scratch);
  ascending_keys(y, b, scratch);
  a[nx] = b[ny] = ~std::uint64_t{0};

  // The merge takes the smaller head without a branch, whose outcome would
  // follow the data: an end of a run is where the next value differs.
  runs.sizes.resize(x.size() + y.size());
  std::int32_t* sizes = runs.sizes.data();
  const double dx = static_cast<double>(nx), dy = static_cast<double>(ny);
  Excursions e;  // here, not in runs, which the stores to sizes might alias
  std::int64_t i = 0, j = 0, g = 0, r = 0;
  std::int32_t size = 0, longest = 0;
  std::uint64_t u = a[0], v = b[0];
  for (std::int64_t k = nx + ny; k > 0; --k) {
    const bool take_x = u <= v;
    const std::uint64_t value = take_x ? u : v;
    i += take_x;
    j += !take_x;
    g += take_x ? ny : -nx;
    u = a[i];
    v = b[j];
    ++size;
    if (std::min(u, v) != value) {
      sizes[r++] = size;
      longest = std::max(longest, size);
      size = 0;
      if (g >= e.above || -g >= e.below) record_end(e, g, i, j, dx, dy);
    }
  }
  runs.sizes.resize(static_cast<std::size_t>(r));
  runs.longest = longest;
  runs.observed = e;
  return runs;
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
