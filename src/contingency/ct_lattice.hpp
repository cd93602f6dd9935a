// Pasts on a lattice. When every term of column i is, to within a bound far
// below the tolerance, base_i + beta * x + unit * step(i, x) with an integer
// step, the past of any partial table at value u of stage s is
// base(s) + beta * u + unit * K for an integer K, and the walk can keep a
// node's pasts as an array indexed by K instead of a sorted list. Integer
// scores are such a case (beta the smallest score, unit their common step),
// and so is the chi-square of equal column totals with the usual expected
// counts (beta the common slope, unit the coefficient of x^2). Indices that
// keep one residue at each value u (as sums of x^2 keep the parity of u) are
// folded, so that the arrays have no cells that no past can reach.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "contingency/ct_network.hpp"

namespace tarvik::contingency {

struct CtLattice {
  double beta = 0;
  double unit = 1;
  std::vector<double> base;                     // per stage: sum of base_i of the columns before it
  std::vector<std::vector<std::int64_t>> step;  // per column, by x - x_lo
  double error = 0;  // bound on |past - lattice past| over any partial table
  // Whether the index of a past summed in floating point can be recovered by
  // rounding: the unit lies far above the error and the rounding of the sum.
  bool recoverable = false;

  // The past of value u of stage s with lattice index k.
  double past(std::size_t s, std::int64_t u, std::int64_t k) const {
    return (base[s] + beta * static_cast<double>(u)) + unit * static_cast<double>(k);
  }
  // The index of a past of value u of stage s (recoverable lattices only).
  std::int64_t index(std::size_t s, std::int64_t u, double past) const {
    return std::llround((past - (base[s] + beta * static_cast<double>(u))) / unit);
  }
};

// The lattice of a built network, or nothing when its terms lie on none with
// an error bound below the tolerance / 64.
std::optional<CtLattice> ct_find_lattice(const CtNetwork& net);

}  // namespace tarvik::contingency
