#include "fisher_exact/deviance_form.hpp"

#include <cmath>

#include "kernel/saddle_point.hpp"

namespace tarvik::fexact {

namespace {
constexpr double kLog2Pi = 1.8378770664093454835606594728112;  // ln(2 pi)
}

void fill_deviance_log_factorials(std::span<double> L, double m) {
  L[0] = m;
  for (std::size_t k = 1; k < L.size(); ++k) {
    const double x = static_cast<double>(k);
    L[k] = kernel::deviance(x, m) + stirling_part(x);
  }
}

double stirling_part(double k) { return k > 0 ? kernel::stirling_error(k) + 0.5 * (kLog2Pi + std::log(k)) : 0.0; }

double even_split_parts(std::span<const std::int32_t> x, std::int64_t n) {
  const double each = static_cast<double>(n) / static_cast<double>(x.size());
  double sum = 0;
  for (std::int32_t v : x) sum -= kernel::deviance(v, each) + stirling_part(v);
  return sum;
}

double log_poisson(double x, double mean) { return -(kernel::deviance(x, mean) + stirling_part(x)); }

double deviance_constant(std::span<const std::int32_t> rows, std::span<const std::int32_t> cols,
                         std::int64_t n, double m) {
  // The sum is exp(-r c m) m^n n! / (prod R_i! prod C_j!): the even
  // multinomial of the row totals times the Poisson probabilities of the
  // column totals at mean r m.
  double sum = stirling_part(static_cast<double>(n)) + even_split_parts(rows, n);
  const double mean = static_cast<double>(rows.size()) * m;
  for (std::int32_t t : cols) sum += log_poisson(t, mean);
  return sum;
}

}  // namespace tarvik::fexact
