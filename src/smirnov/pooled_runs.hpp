// Two samples as the exact and the native Monte Carlo tests see them: the
// pooled values in ascending order, cut into runs of equal values, and the
// excursions of the two distribution functions at the ends of the runs.
//
// With i values of x and j of y at or below a value, F - G there is
// (i ny - j nx) / (nx ny): a whole number g over a fixed denominator, so a
// statistic is compared with another as an integer. Within a run of tied
// values F and G are never evaluated, so only its end counts.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tarvik::smirnov {

// The largest g = i ny - j nx over the ends of the runs, and the largest -g,
// with the statistics max(F - G) and max(G - F) as doubles, as
// i / nx - j / ny at the end that gives each. The last end gives g = 0, so
// neither is negative.
struct Excursions {
  std::int64_t above = 0;
  std::int64_t below = 0;
  double greater = 0;
  double less = 0;
};

struct PooledRuns {
  std::int64_t nx = 0, ny = 0;
  std::vector<std::int32_t> sizes;  // values per run, in ascending order of value
  std::int32_t longest = 0;         // the largest size
  Excursions observed;              // of the samples as given

  std::int64_t pooled() const { return nx + ny; }
  bool tied() const { return static_cast<std::int64_t>(sizes.size()) < pooled(); }
};

// The runs of x and y (finite values, each at least one, nx + ny below
// 2^31) and their excursions, in one pass over their sorted keys.
PooledRuns pool_runs(std::span<const double> x, std::span<const double> y);

// How far below an observed g a split's g may fall and still reach it: the
// tolerance of every statistic comparison, in units of 1 / (nx ny).
std::int64_t tolerance_steps(std::int64_t nx, std::int64_t ny);

// The statistic: max |F - G|, max (F - G) or max (G - F).
enum class Side { two_sided, greater, less };

// What a split must attain at the end of some run to reach the observed
// statistic: g >= above or -g >= below. A side that does not count has a
// reach beyond nx ny, which no g attains.
struct Reach {
  std::int64_t above = 0;
  std::int64_t below = 0;
};
Reach reach(const Excursions& observed, std::int64_t nx, std::int64_t ny, Side side);

inline std::int64_t unreachable(std::int64_t nx, std::int64_t ny) { return nx * ny + 1; }

// The observed statistic of a side.
double statistic(const Excursions& observed, Side side);

}  // namespace tarvik::smirnov
