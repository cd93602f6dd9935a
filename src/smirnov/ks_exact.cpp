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
#include <array>
#include <cmath>
#include <cstring>
#include <span>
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
// from y at i, at k = 0; those of point k differ from them by k, a whole
// number, so that the lanes step them on exactly. Four points a turn, in
// two pairs whose steps do not wait on each other; an odd count computes
// one point more, at next[count], from what lies past the previous
// diagonal, which the caller's zero after the last point overwrites.
// Inlined into the walk, which calls it once per diagonal.
[[gnu::always_inline]] inline void step_diagonal(const double* __restrict previous,
                                                 std::int64_t at, double* __restrict next,
                                                 std::int64_t count, double xs, double ys,
                                                 double inverse) {
  const double* up = previous + at;
  const double* left = up + 1;
  Lanes from_x = {xs, xs - 1}, from_y = {ys, ys + 1};
  Lanes from_x2 = from_x - 2, from_y2 = from_y + 2;
  auto pair = [&](std::int64_t k, Lanes x, Lanes y) {
    const Lanes value = (load(up + k) * x + load(left + k) * y) * inverse;
    std::memcpy(next + k, &value, sizeof value);
  };
  std::int64_t k = 0;
  for (; k + 2 < count; k += 4) {
    pair(k, from_x, from_y);
    pair(k + 2, from_x2, from_y2);
    from_x -= 4;
    from_y += 4;
    from_x2 -= 4;
    from_y2 += 4;
  }
  if (k < count) pair(k, from_x, from_y);
}

// The mass is stored as the probability times 2^scale, scale >= kScale.
// (The two sums apart, which the compiler would otherwise pair into one
// vector, with shuffles around it.)
struct Mass {
  double staying = kStart;  // what stays, as stored: a guide to rescaling
  double to_start = 1;      // 2^(kScale - scale)
  double gone = 0;          // what left, times 2^kScale

  void leave(double leaving) {
    gone += leaving * to_start;
    staying -= leaving;
  }
  bool low() const { return staying < kLowMass; }
};

// What a walk covers. A point (i, t - i) has g = i ny - (t - i) nx =
// i N - t nx, and it is inside both reaches while -b <= g <= a.
struct Lattice {
  std::int64_t nx = 0, ny = 0, a = 0, b = 0;
  std::int64_t points = 0;  // the most a diagonal may carry
  std::span<const std::int32_t> runs;
};

// A walk after diagonal t: its points lo..hi at previous[i - lo + kFirst],
// zeros around them.
struct Walk {
  std::int64_t t = 0;
  std::int64_t lo = 0, hi = 0;
  double* previous = nullptr;
  double* next = nullptr;
  Mass mass;
  double to_come = 0;        // N - t
  double inverse = 0;        // 1 / (N - t)
  std::size_t run = 0;       // with ties: the run that ends next
  std::int64_t run_end = 0;  // and its last diagonal
};

enum class Pause { diagonal, every_path, off_rows };

// Walks on to diagonal `until`, or stops sooner: after a diagonal where
// what stays is low, or at one where every path reaches the statistic or
// whose points would not fit in the rows. Calls nothing and is called
// (the budget, the trimming and the rescaling are its caller's), so that
// the walk's numbers stay in registers, which a call anywhere in the loop
// would have spilled. kEveryEnd: every pooled value ends a run (no ties),
// so that the runs need no following and at most one point leaves on
// either side of a diagonal.
template <bool kEveryEnd>
[[gnu::noinline]] Pause walk_until(const Lattice& l, Walk& w, std::int64_t until) {
  const std::int64_t nx = l.nx, ny = l.ny, total = nx + ny;
  std::int64_t t = w.t, t_nx = t * nx, lo = w.lo, hi = w.hi;
  std::int64_t run_end = w.run_end;
  std::size_t run = w.run;
  double* previous = w.previous;
  double* next = w.next;
  Mass mass = w.mass;
  double to_come = w.to_come, inverse_ahead = w.inverse;
  Pause pause = Pause::diagonal;
  while (t < until) {
    ++t;
    t_nx += nx;
    std::int64_t first = std::max(lo, t - ny), last = std::min(hi + 1, nx);
    // 1 / (N - t + 1), divided one diagonal ahead so that the division's
    // latency hides behind a diagonal's work.
    const double inverse = inverse_ahead;
    to_come -= 1;
    inverse_ahead = 1.0 / std::max(to_come, 1.0);
    // What arrives at the points that reach the statistic leaves: summed
    // from their predecessors, and never stored.
    auto before = [previous, lo](std::int64_t i) { return previous[i - lo + kFirst]; };
    auto arriving = [&](std::int64_t i) {
      return (before(i - 1) * static_cast<double>(nx - i + 1) +
              before(i) * static_cast<double>(ny - t + 1 + i)) *
             inverse;
    };
    auto g = [total, t_nx](std::int64_t i) { return i * total - t_nx; };
    // The values still to come from x at i - 1 and from y at i, at i = first.
    double xs = static_cast<double>(nx + 1 - first);
    double ys = static_cast<double>(ny - t + 1 + first);
    if constexpr (kEveryEnd) {
      // At most one point leaves on either side.
      const bool out_below = g(first) < -l.b, out_above = g(last) > l.a;
      if (first + out_below > last - out_above) {
        pause = Pause::every_path;
        break;
      }
      const double below = static_cast<double>(out_below);
      // Whether a point leaves follows the band alone (every other diagonal,
      // or on long stretches), which a branch predicts well.
      if (out_below || out_above) {
        // arriving(first) and arriving(last) on the conversions made already,
        // each kept or not by a product with 1 or 0.
        const double span = static_cast<double>(last - first);
        const double above = static_cast<double>(out_above);
        mass.leave((before(first - 1) * xs + before(first) * ys) * inverse * below +
                   (before(last - 1) * (xs - span) + before(last) * (ys + span)) * inverse * above);
      }
      first += out_below;
      last -= out_above;
      xs -= below;
      ys += below;
    } else if (t == run_end) {
      if (++run < l.runs.size()) run_end += l.runs[run];
      std::int64_t inside_lo = first, inside_hi = last;
      while (inside_lo <= last && g(inside_lo) < -l.b) ++inside_lo;
      while (inside_hi >= inside_lo && g(inside_hi) > l.a) --inside_hi;
      if (inside_lo > inside_hi) {
        pause = Pause::every_path;
        break;
      }
      double leaving = 0;
      for (std::int64_t i = first; i < inside_lo; ++i) leaving += arriving(i);
      for (std::int64_t i = inside_hi + 1; i <= last; ++i) leaving += arriving(i);
      mass.leave(leaving);
      xs -= static_cast<double>(inside_lo - first);
      ys += static_cast<double>(inside_lo - first);
      first = inside_lo;
      last = inside_hi;
    }
    const std::int64_t count = last - first + 1;
    if (count > l.points) {
      pause = Pause::off_rows;
      break;
    }
    step_diagonal(previous, first - lo + kFirst - 1, next + kFirst, count, xs, ys, inverse);
    next[count + kFirst] = 0;
    lo = first;
    hi = last;
    std::swap(previous, next);
    if (mass.low()) break;
  }
  w.t = t;
  w.lo = lo;
  w.hi = hi;
  w.run = run;
  w.run_end = run_end;
  w.previous = previous;
  w.next = next;
  w.mass = mass;
  w.to_come = to_come;
  w.inverse = inverse_ahead;
  return pause;
}

// The walk, in stretches of 16 to 1024 diagonals, about a reading of the
// clock's worth of points: between them it trims the ends whose mass
// underflowed, reads the budget and rescales.
template <bool kEveryEnd>
KsOutcome walk(const KsExactProblem& p, frame::Budget& budget) {
  KsOutcome out;
  const Width shape = width(p);
  // Two diagonals, zeros to begin with; a small walk's on the stack.
  std::array<double, 256> small;
  std::vector<double> large;
  double* rows = small.data();
  if (2 * shape.row > small.size()) {
    large.resize(2 * shape.row);
    rows = large.data();
  }
  std::fill_n(rows, 2 * shape.row, 0.0);

  Lattice l;
  l.nx = p.nx;
  l.ny = p.ny;
  const std::int64_t total = p.nx + p.ny, all = p.nx * p.ny;
  l.a = std::min(p.reach.above - 1, all);
  l.b = std::min(p.reach.below - 1, all);
  l.points = shape.points;
  l.runs = p.runs;

  Walk w;
  w.previous = rows;
  w.next = w.previous + shape.row;
  w.previous[kFirst] = kStart;
  w.run_end = p.runs.empty() ? total : p.runs[0];
  w.to_come = static_cast<double>(total);
  w.inverse = 1.0 / w.to_come;
  const double fraction_step = 1.0 / static_cast<double>(total);
  std::int64_t counted = 0;  // the diagonal up to which the budget counted the points
  std::int64_t stretch = 16;
  while (stretch < 1024 && 2 * stretch * shape.points <= std::int64_t{frame::Budget::kTickSteps}) {
    stretch *= 2;
  }
  while (w.t < total) {
    const Pause pause = walk_until<kEveryEnd>(l, w, std::min(total, (w.t | (stretch - 1)) + 1));
    if (pause == Pause::every_path) {
      out.pvalue = 1;
      return out;
    }
    if (pause == Pause::off_rows) {
      out.ending = frame::Ending::refused(99, "The exact walk left its rows at t = %lld.",
                                          static_cast<long long>(w.t));
      return out;
    }
    double* row = w.previous + kFirst;  // point lo
    std::int64_t count = w.hi - w.lo + 1;
    if ((w.t & (stretch - 1)) == 0) {
      // Points whose mass underflowed carry nothing on: the row starts
      // again at its first point that carries some.
      std::int64_t from = 0;
      while (from < count && row[from] == 0) ++from;
      while (count > from && row[count - 1] == 0) --count;
      if (from == count) break;
      if (from > 0) {
        std::copy(row + from, row + count, row);
        std::fill(row + count - from, row + count, 0.0);
        w.lo += from;
      }
      w.hi = w.lo + (count - from) - 1;
      count -= from;
      if ((w.t & 1023) == 0) budget.set_fraction(static_cast<double>(w.t) * fraction_step);
      // The points up to here, at most so many per diagonal, counted once
      // they come to a reading's worth: a walk of a few microseconds never
      // reads the clock.
      const auto steps = static_cast<std::uint64_t>((w.t - counted) * l.points);
      if (steps >= frame::Budget::kTickSteps) {
        if (budget.tick(steps)) {
          out.ending = budget.ending();
          return out;
        }
        counted = w.t;
      }
    }
    if (w.mass.low()) {
      double sum = 0;
      for (std::int64_t k = 0; k < count; ++k) sum += row[k];
      if (!(sum > 0)) break;
      const int shift = kScale - std::ilogb(sum);
      for (std::int64_t k = 0; k < count; ++k) row[k] = std::ldexp(row[k], shift);
      w.mass.to_start = std::ldexp(w.mass.to_start, -shift);
      w.mass.staying = std::ldexp(sum, shift);
    }
  }
  out.pvalue = std::min(1.0, std::ldexp(w.mass.gone, -kScale));
  return out;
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
  return 2 * static_cast<std::uint64_t>(width(problem).row) * sizeof(double);
}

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
