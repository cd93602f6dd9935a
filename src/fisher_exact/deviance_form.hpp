// The deviance form of ln k! (see LogFactorials::deviance) and the
// saddle-point terms from which the fast walk forms, on it, the weights that
// are not sums over cells: the constant D and the weight of a node's
// completions.
#pragma once

#include <cstdint>
#include <span>

namespace tarvik::fexact {

// L[k] = ln k! - k ln m + m for k = 0..L.size() - 1.
void fill_deviance_log_factorials(std::span<double> L, double m);

// ln k! - (k ln k - k) for k >= 0 (0 at 0).
double stirling_part(double k);

// ln(n! / prod x_i!) - n ln |x| - stirling_part(n), with n the sum of the
// x_i: the even multinomial's terms of the parts.
double even_split_parts(std::span<const std::int32_t> x, std::int64_t n);

// ln P(X = x) for X Poisson with this mean.
double log_poisson(double x, double mean);

// For the tables with row totals `rows` and column totals `cols` (each
// summing to n) and L of the deviance form at m = n / (|rows| |cols|): ln of
// the sum over those tables of exp(-sum of L[x] over their cells), so that a
// table of path length P has probability exp(P - D).
double deviance_constant(std::span<const std::int32_t> rows, std::span<const std::int32_t> cols,
                         std::int64_t n, double m);

}  // namespace tarvik::fexact
