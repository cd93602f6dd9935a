// The exact test by a walk over the anti-diagonals t = i + j of the lattice.
//
// Each point holds the probability that a random split passes through it
// without having reached the statistic at an earlier end of a run. From
// (i, j) the next pooled value belongs to x with probability
// (nx - i) / (N - t), so the values of a diagonal follow from the previous
// one by two products and a sum: a Markov chain whose mass is conserved.
// At the end of a run the points that reach the statistic leave the chain,
// and their mass is added to the p-value there; tails are never formed as
// 1 minus what stays. Between the ends of runs nothing leaves (tied values
// are never compared), so the points carried widen by one per diagonal.
//
// The mass is stored times 2^kScale, so that a point carrying 2^-1500 of
// it is still a normal number: what an underflowed point could have added
// to the p-value lies far below its last digit, down to p = 1e-300. Once
// what stays falls below 2^-64 (p is 1 to the last digit) the rows are
// rescaled, so that they never sink into slow subnormal numbers.
#include "smirnov/ks_exact.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "smirnov/band_steps.hpp"

namespace tarvik::smirnov {
namespace {

constexpr int kScale = 512;
const double kStart = std::ldexp(1.0, kScale);
const double kLowMass = std::ldexp(1.0, kScale - 64);

// A diagonal's first point sits at row[kFirst], a zero before it and one
// after its last.
constexpr std::int64_t kFirst = 1;

struct Width {
  std::int64_t points = 0;  // the most points a diagonal carries
  std::size_t row = 0;      // doubles per row: a zero on either side, one for an odd count
};

Width width(const KsExactProblem& p) {
  const std::int64_t all = p.nx * p.ny;
  std::int64_t points = std::min(p.nx, p.ny) + 1;
  if (p.reach.above <= all && p.reach.below <= all) {
    // Inside both reaches a diagonal holds at most (A + B) / N + 1 points;
    // a run widens that by its length before its end is compared.
    const std::int64_t a = p.reach.above - 1, b = p.reach.below - 1;
    points = std::min(points, (a + b) / (p.nx + p.ny) + 1 + p.longest);
  }
  return {points, static_cast<std::size_t>(points + kFirst + 2)};
}

// next[k] for the points i = first + k, k < count, of diagonal t, from the
// previous diagonal, whose point i - 1 is at previous[at] and point i at
// previous[at + 1] (a zero where it has none). xs = nx + 1 - first and
// ys = ny - t + 1 + first: the values still to come from x at i - 1 and
// from y at i, at k = 0. An odd count computes one point more, at
// next[count], from what lies past the previous diagonal: the caller's
// zero after the last point overwrites it, and no branch is taken on the
// parity of count.
// Inlined into the walk, which calls it once per diagonal.
[[gnu::always_inline]] inline void step_diagonal(const double* __restrict previous,
                                                 std::int64_t at, double* __restrict next,
                                                 const double* __restrict ramp,
                                                 std::int64_t count, double xs, double ys,
                                                 double inverse) {
  const double* up = previous + at;
  const double* left = up + 1;
  constexpr std::int64_t kWidth = sizeof(Lanes) / sizeof(double);
  for (std::int64_t k = 0; k < count; k += kWidth) {
    const Lanes r = load(ramp + k);
    const Lanes value = (load(up + k) * (xs - r) + load(left + k) * (ys + r)) * inverse;
    std::memcpy(next + k, &value, sizeof value);
  }
}

}  // namespace

KsExactProblem exact_problem(const PooledRuns& runs, const Reach& reach) {
  KsExactProblem problem;
  problem.nx = runs.nx;
  problem.ny = runs.ny;
  problem.runs = runs.sizes;
  problem.longest = runs.longest;
  problem.reach = reach;
  return problem;
}

std::uint64_t ks_exact_bytes(const KsExactProblem& problem) {
  return 3 * static_cast<std::uint64_t>(width(problem).row) * sizeof(double);
}

namespace {

// The walk; kEveryEnd: every pooled value ends a run (no ties), so that
// the runs need no following.
template <bool kEveryEnd>
KsOutcome walk(const KsExactProblem& p, frame::Budget& budget) {
  KsOutcome out;
  const Width w = width(p);
  std::vector<double> storage(3 * w.row, 0.0);
  double* previous = storage.data();
  double* next = previous + w.row;
  double* ramp = next + w.row;
  for (std::size_t k = 0; k < w.row; ++k) ramp[k] = static_cast<double>(k);

  const std::int64_t nx = p.nx, ny = p.ny, total = nx + ny, all = nx * ny;
  const std::int64_t a = std::min(p.reach.above - 1, all), b = std::min(p.reach.below - 1, all);
  // At diagonal t the points inside are those with
  // ceil((t nx - b) / N) <= i <= floor((t nx + a) / N).
  SteppedQuotient below(-b - 1, total, nx);
  SteppedQuotient above(a, total, nx);

  // The previous diagonal's points lo..hi at previous[i - base + kFirst].
  std::int64_t base = 0, lo = 0, hi = 0;
  previous[kFirst] = kStart;
  // The mass is stored as the probability times 2^scale, scale >= kScale.
  double staying = kStart;  // what stays, as stored: a guide to rescaling
  double gone = 0;          // what left, times 2^kScale
  double to_start = 1;      // 2^(kScale - scale)
  std::size_t run = 0;
  std::int64_t run_end = p.runs.empty() ? total : p.runs[0];
  const double fraction_step = 1.0 / static_cast<double>(total);
  std::uint64_t steps = 0;  // points computed since the budget last counted them
  double inverse_ahead = 1.0 / static_cast<double>(total);

  for (std::int64_t t = 1; t <= total; ++t) {
    below.advance();
    above.advance();
    std::int64_t first = std::max(lo, t - ny), last = std::min(hi + 1, nx);
    // 1 / (N - t + 1), divided one diagonal ahead so that the division's
    // latency hides behind a diagonal's work.
    const double inverse = inverse_ahead;
    inverse_ahead = 1.0 / static_cast<double>(std::max<std::int64_t>(total - t, 1));
    auto before = [previous, base](std::int64_t i) { return previous[i - base + kFirst]; };
    if (kEveryEnd || t == run_end) {
      if (!kEveryEnd && ++run < p.runs.size()) run_end += p.runs[run];
      const std::int64_t inside_lo = std::max(first, below.value() + 1);
      const std::int64_t inside_hi = std::min(last, above.value());
      if (inside_lo > inside_hi) {  // every path reaches the statistic here
        out.pvalue = 1;
        return out;
      }
      // What arrives at the points that reach the statistic leaves: summed
      // from their predecessors, and never stored.
      auto arriving = [&](std::int64_t i) {
        return (before(i - 1) * static_cast<double>(nx - i + 1) +
                before(i) * static_cast<double>(ny - t + 1 + i)) *
               inverse;
      };
      double leaving = 0;
      if (inside_lo - first <= 1 && last - inside_hi <= 1) {
        // At most one point leaves on either side, as always without ties:
        // without branches, whose outcome follows no pattern.
        leaving = arriving(first) * static_cast<double>(first < inside_lo) +
                  arriving(last) * static_cast<double>(last > inside_hi);
      } else {
        for (std::int64_t i = first; i < inside_lo; ++i) leaving += arriving(i);
        for (std::int64_t i = inside_hi + 1; i <= last; ++i) leaving += arriving(i);
      }
      gone += leaving * to_start;
      staying -= leaving;
      first = inside_lo;
      last = inside_hi;
    }
    const std::int64_t count = last - first + 1;
    if (count > w.points) {
      out.ending = frame::Ending::refused(99, "The exact walk left its rows at t = %lld.",
                                          static_cast<long long>(t));
      return out;
    }
    step_diagonal(previous, first - base + kFirst - 1, next + kFirst, ramp, count,
                  static_cast<double>(nx + 1 - first), static_cast<double>(ny - t + 1 + first),
                  inverse);
    next[kFirst - 1] = 0;
    next[count + kFirst] = 0;
    base = first;
    lo = first;
    hi = last;
    auto point = [next, base](std::int64_t i) -> double& { return next[i - base + kFirst]; };
    steps += static_cast<std::uint64_t>(count);
    if ((t & 15) == 0) {
      // Points whose mass underflowed carry nothing on.
      while (lo <= hi && point(lo) == 0) ++lo;
      while (hi >= lo && point(hi) == 0) --hi;
      if (lo > hi) break;
      if ((t & 1023) == 0) budget.set_fraction(static_cast<double>(t) * fraction_step);
      if (budget.tick(steps)) {
        out.ending = budget.ending();
        return out;
      }
      steps = 0;
    }
    if (staying < kLowMass) {
      double sum = 0;
      for (std::int64_t i = lo; i <= hi; ++i) sum += point(i);
      const int shift = kScale - std::ilogb(sum);
      for (std::int64_t i = lo; i <= hi; ++i) point(i) = std::ldexp(point(i), shift);
      to_start = std::ldexp(to_start, -shift);
      staying = std::ldexp(sum, shift);
    }
    std::swap(previous, next);
  }
  out.pvalue = std::min(1.0, std::ldexp(gone, -kScale));
  return out;
}

}  // namespace

KsOutcome ks_exact(const KsExactProblem& p, frame::Budget& budget) {
  KsOutcome out;
  // The last end of a run, (nx, ny), has g = 0.
  if (p.reach.above <= 0 || p.reach.below <= 0) {
    out.pvalue = 1;
    return out;
  }
  const std::uint64_t bytes = ks_exact_bytes(p);
  if (bytes > budget.memory_ceiling()) {
    out.ending = frame::Ending::memory(bytes);
    return out;
  }
  if (static_cast<std::int64_t>(p.runs.size()) == p.nx + p.ny) return walk<true>(p, budget);
  return walk<false>(p, budget);
}

}  // namespace tarvik::smirnov
