#include "contingency/ct_lattice.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "kernel/tolerance.hpp"

namespace tarvik::contingency {
namespace {

// Steps of 2^40 at most keep a sum over 1000 columns exact in a double.
constexpr double kStepLimit = 1099511627776.0;

// The slope common to every column's terms: for terms alpha x^2 + beta x +
// gamma, beta from three x spread over each column. When the columns
// disagree (a linear statistic with unequal scores), the smallest first
// difference, so that the remaining steps are all of one sign.
double common_slope(const CtNetwork& net) {
  bool first = true, common = true;
  double slope = 0, least = std::numeric_limits<double>::infinity();
  for (const CtColumn& column : net.columns) {
    const auto& g = column.increment;
    if (g.size() >= 2) least = std::min(least, g[1] - g[0]);
    if (g.size() < 3) continue;
    const std::size_t h = (g.size() - 1) / 2;
    const double spread = static_cast<double>(h);
    const double alpha = (g[2 * h] - 2 * g[h] + g[0]) / (2 * spread * spread);
    const double beta = (g[h] - g[0]) / spread - alpha * (2.0 * column.x_lo + spread);
    if (first) {
      slope = beta;
      first = false;
    } else if (std::abs(beta - slope) > 1e-9 * (1 + std::abs(slope))) {
      common = false;
    }
  }
  if (!first && common) return slope;
  return std::isfinite(least) ? least : 0;
}

// The slope and unit that fit the terms best, by least squares, once their
// integer steps are known: term(x) - term(x_lo) = beta (x - x_lo) + unit * step.
// x - x_lo and the steps are near collinear (x^2 against x), so the normal
// equations lose digits; solving again for what is left refines the fit.
void refit(const CtNetwork& net, CtLattice& lattice) {
  for (int pass = 0; pass < 3; ++pass) {
    double yy = 0, yk = 0, kk = 0, gy = 0, gk = 0;
    for (std::size_t i = 0; i < net.columns.size(); ++i) {
      const auto& g = net.columns[i].increment;
      for (std::size_t y = 1; y < g.size(); ++y) {
        const double yd = static_cast<double>(y), k = static_cast<double>(lattice.step[i][y]);
        const double left = (g[y] - g[0]) - (lattice.beta * yd + lattice.unit * k);
        yy += yd * yd;
        yk += yd * k;
        kk += k * k;
        gy += left * yd;
        gk += left * k;
      }
    }
    const double det = yy * kk - yk * yk;
    if (det > 1e-12 * yy * kk) {
      lattice.beta += (gy * kk - gk * yk) / det;
      lattice.unit += (gk * yy - gy * yk) / det;
    } else if (kk > 0) {
      // Steps proportional to x - x_lo: the slope stays, the unit is fitted.
      lattice.unit += gk / kk;
    }
  }
}

// How far the terms lie off the lattice, over a path: the sum over the
// columns of the worst x. Also sets the bases.
double off_lattice(const CtNetwork& net, CtLattice& lattice) {
  const std::size_t c = net.columns.size();
  lattice.base.assign(c + 1, 0.0);
  double error = 0;
  for (std::size_t i = 0; i < c; ++i) {
    const CtColumn& column = net.columns[i];
    const double base = column.increment[0] - lattice.beta * column.x_lo;
    double worst = 0;
    for (std::size_t k = 0; k < column.increment.size(); ++k) {
      const double x = static_cast<double>(column.x_lo) + static_cast<double>(k);
      const double fit =
          base + lattice.beta * x + lattice.unit * static_cast<double>(lattice.step[i][k]);
      worst = std::max(worst, std::abs(column.increment[k] - fit));
    }
    error += worst;
    lattice.base[i + 1] = lattice.base[i] + base;
  }
  return error;
}

// Folds out a residue the indices keep: when every step is r (x - x_lo)
// modulo g, the index at value u is r (u - X) modulo g, X the sum of x_lo of
// the columns walked, and (index - r (u - X)) / g indexes the lattice of unit
// g * unit.
void fold_residue(const CtNetwork& net, CtLattice& lattice) {
  const std::size_t c = net.columns.size();
  std::int64_t r = 0;
  bool found = false;
  for (std::size_t i = 0; i < c && !found; ++i) {
    if (lattice.step[i].size() >= 2) {
      r = lattice.step[i][1];
      found = true;
    }
  }
  // r (x - x_lo) must stay far inside 64 bits.
  for (const auto& steps : lattice.step) {
    if (std::abs(static_cast<double>(r)) * static_cast<double>(steps.size()) > 0x1p52) return;
  }
  std::int64_t g = 0;
  for (std::size_t i = 0; i < c; ++i) {
    const auto& steps = lattice.step[i];
    for (std::size_t k = 0; k < steps.size(); ++k) {
      g = std::gcd(g, steps[k] - r * static_cast<std::int64_t>(k));
    }
  }
  if (g <= 1) return;
  const double shift = lattice.unit * static_cast<double>(r);
  double placed_lo = 0;  // X
  for (std::size_t i = 0; i < c; ++i) {
    lattice.base[i] -= shift * placed_lo;
    placed_lo += net.columns[i].x_lo;
    auto& steps = lattice.step[i];
    for (std::size_t k = 0; k < steps.size(); ++k) {
      steps[k] = (steps[k] - r * static_cast<std::int64_t>(k)) / g;
    }
  }
  lattice.base[c] -= shift * placed_lo;
  lattice.beta += shift;
  lattice.unit *= static_cast<double>(g);
}

}  // namespace

std::optional<CtLattice> ct_find_lattice(const CtNetwork& net) {
  const std::size_t c = net.columns.size();
  const double beta = common_slope(net);

  // The rises e(i, x) = term(x) - term(x_lo) - beta (x - x_lo), their
  // largest and their smallest clear of 0.
  double largest = 0, magnitude = 0, placed_hi = 0;
  for (const CtColumn& column : net.columns) {
    const auto& g = column.increment;
    double top = 0;
    for (std::size_t y = 0; y < g.size(); ++y) {
      largest = std::max(largest, std::abs(g[y] - g[0] - beta * static_cast<double>(y)));
      top = std::max(top, std::abs(g[y]));
    }
    magnitude += top;
    placed_hi += column.x_hi;
  }
  double smallest = largest;
  for (const CtColumn& column : net.columns) {
    const auto& g = column.increment;
    for (std::size_t y = 0; y < g.size(); ++y) {
      const double e = std::abs(g[y] - g[0] - beta * static_cast<double>(y));
      if (e > 1e-9 * largest && e < smallest) smallest = e;
    }
  }
  if (largest == 0) smallest = 1;

  // The unit: the smallest rise, or a small fraction of it, whose multiples
  // the rises are to within a tenth of it; then fitted, and accepted when the
  // terms lie within a bound far below the tolerance of the lattice. Adding
  // the terms up rounds as the sum of the terms themselves does.
  const double bound = kernel::statistic_tolerance() / 64;
  for (int fraction = 1; fraction <= 16; ++fraction) {
    CtLattice lattice;
    lattice.beta = beta;
    lattice.unit = smallest / fraction;
    lattice.step.assign(c, {});
    bool fits = true;
    for (std::size_t i = 0; i < c && fits; ++i) {
      const auto& g = net.columns[i].increment;
      auto& steps = lattice.step[i];
      steps.resize(g.size());
      for (std::size_t y = 0; y < g.size() && fits; ++y) {
        const double q = (g[y] - g[0] - beta * static_cast<double>(y)) / lattice.unit;
        const double k = std::round(q);
        fits = std::abs(q - k) <= 0.1 && std::abs(k) <= kStepLimit;
        steps[y] = fits ? static_cast<std::int64_t>(k) : 0;
      }
    }
    if (!fits) continue;
    refit(net, lattice);
    if (!(lattice.unit > 0)) continue;
    lattice.error = off_lattice(net, lattice);
    if (!(lattice.error <= bound)) continue;
    fold_residue(net, lattice);
    // A floating-point sum of the terms along a path lies within the error
    // plus its rounding of the lattice past.
    const double rounding = static_cast<double>(c + 2) * std::numeric_limits<double>::epsilon() *
                            (magnitude + std::abs(lattice.beta) * placed_hi + 1);
    lattice.recoverable = lattice.unit > 64 * (lattice.error + rounding);
    return lattice;
  }
  return std::nullopt;
}

}  // namespace tarvik::contingency
