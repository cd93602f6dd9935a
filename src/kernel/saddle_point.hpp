// Probabilities of counts to near machine precision at any size, in the
// saddle-point form of C. Loader ("Fast and accurate computation of binomial
// probabilities", 2000): a log-probability is a sum of small terms (the
// Stirling errors and the deviances of each count from its expectation)
// rather than a difference of log-factorials near 1e6 in magnitude, whose
// rounding alone leaves an absolute error of 1e-10 and more.
#pragma once

#include <span>

namespace tarvik::kernel {

// ln n! - ln(sqrt(2 pi n) (n / e)^n) for n >= 0 (0 at n = 0, where the
// callers drop the term): a table for whole n up to 15, the Stirling series
// beyond, with Loader's published error bounds.
double stirling_error(double n);

// ln m! - (m ln m - m) for m >= 0, 0 at m = 0: what a sum of deviances
// leaves of each log-factorial.
double log_factorial_excess(double m);

// x ln(x / m) + m - x for x >= 0, m > 0, without cancellation where x is
// near m (Loader's bd0).
double deviance(double x, double m);

// ln P(X = x) for X binomial(n, p), q = 1 - p given apart so that a p near
// 1 keeps its precision. 0 <= x <= n, 0 < p < 1.
double log_binomial_probability(double x, double n, double p, double q);

// ln P(X = x) for X the successes among n drawn without replacement from
// `successes` successes and `failures` failures.
double log_hypergeometric_probability(double x, double successes, double failures, double n);

// ln of n! / (x_1! ... x_k!) p_1^x_1 ... p_k^x_k with n the sum of the x_i,
// for proportions p_i > 0 that sum to 1.
double log_multinomial_probability(std::span<const double> x, std::span<const double> p);

// ln of prod r_i! prod c_j! / (N! prod n_ij!): the probability of an r x c
// table (row by row) given its row and column totals.
double log_table_probability(std::span<const double> cells, std::span<const double> row_totals,
                             std::span<const double> column_totals);

}  // namespace tarvik::kernel
