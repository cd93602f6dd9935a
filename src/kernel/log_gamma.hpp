// ln Gamma(x) by the Stirling series that every probability of the library is
// built from. The constants and the order of operations are fixed, so the
// value is reproducible to the last bit (it is not the exact ln Gamma: its
// error is about 2e-11 near x = 7).
#pragma once

namespace tarvik::kernel {

// ln Gamma(x) for x >= 0; 0 for x < 0; +infinity at 0; NaN for NaN.
double log_gamma(double x);

// ln k! = log_gamma(k + 1).
inline double log_factorial(double k) { return log_gamma(k + 1.0); }

}  // namespace tarvik::kernel
