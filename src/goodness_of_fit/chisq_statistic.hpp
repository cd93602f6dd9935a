// Pearson's chi-square of observed counts against category proportions. The
// order of operations is fixed: the exact and Monte Carlo tests compare
// statistics with a tolerance of about 1.5e-8.
#pragma once

#include <span>

namespace tarvik::gof {

// Expected counts are n x p_i with n the sum of the observed counts; the
// proportions are used as they are (not normalised). A zero expected count
// gives +infinity (or NaN when its observed count is 0 too).
double chisq_statistic(std::span<const double> observed, std::span<const double> proportions);

}  // namespace tarvik::gof
