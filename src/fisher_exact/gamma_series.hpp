// The chi-square tail of the network's approximation.
#pragma once

namespace tarvik::fexact {

// The regularized lower incomplete gamma function P(a, y) by its power
// series, stopped once a term is below 1e-6 of the sum; 0 when y or a is 0
// or below. 1 - P(a, y) is the upper tail of a chi-square with 2a degrees of
// freedom at 2y.
double gamma_series(double y, double a);

}  // namespace tarvik::fexact
