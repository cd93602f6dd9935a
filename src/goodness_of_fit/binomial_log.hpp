// ln P(X = x) for X binomial(n, p), in Loader's saddle-point form with the
// expected counts n p and n - n p. Their sum must be n: with the two shares
// rounded on their own (p + q = 1 only to an ulp), the log would be off by
// n (p + q - 1) at every x, some 1e-10 at a million trials.
#pragma once

namespace tarvik::gof {

// 0 <= x <= n whole, 0 < p <= 0.5 (the rarer outcome: n - n p is then
// exact to its last bit).
double log_binomial(double x, double n, double p);

}  // namespace tarvik::gof
