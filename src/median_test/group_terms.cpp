#include <algorithm>
#include <cmath>

#include "kernel/log_gamma.hpp"
#include "kernel/tolerance.hpp"
#include "median_test/mb_exact.hpp"
#include "median_test/median_test.hpp"

namespace tarvik::median_test {
namespace {

// ln C(n, a) from the library's log-gamma, as binomial_weight forms it.
double log_binomial(double n, double a) {
  return kernel::log_gamma(n + 1) - kernel::log_gamma(a + 1) - kernel::log_gamma(n - a + 1);
}

// Up to this ln C(N, c) every weight, every product of weights and their sum
// stays below the largest double (each product is at most C(N, c)).
constexpr double kLargestLogWeight = 700;

}  // namespace

std::uint64_t group_terms_bytes(const MedianProblem& problem) {
  std::uint64_t counts = 0;
  for (std::int32_t n : problem.sizes) {
    counts += static_cast<std::uint64_t>(std::min<std::int64_t>(problem.above, n)) + 1;
  }
  return counts * 2 * sizeof(double);
}

GroupTerms group_terms(const MedianProblem& problem) {
  GroupTerms terms;
  const std::span<const std::int32_t> sizes = problem.sizes;
  const std::size_t k = sizes.size();
  const std::int64_t c = problem.above, total = problem.total;
  terms.above = c;
  terms.largest.resize(k);
  terms.rest.assign(k + 1, 0);
  terms.offset.assign(k + 1, 0);
  for (std::size_t d = 0; d < k; ++d) {
    terms.largest[d] = std::min<std::int64_t>(c, sizes[d]);
    terms.offset[d + 1] = terms.offset[d] + static_cast<std::size_t>(terms.largest[d]) + 1;
  }
  for (std::size_t d = k; d-- > 0;) terms.rest[d] = terms.rest[d + 1] + terms.largest[d];

  terms.degenerate = c == 0 || c == total;
  terms.factor = terms.degenerate ? 0.0 : statistic_factor(c, total);
  terms.threshold = problem.observed - kernel::statistic_tolerance();

  const double log_all = log_binomial(static_cast<double>(total), static_cast<double>(c));
  terms.scaled = log_all > kLargestLogWeight;
  // theta^a (1 - theta)^(n - a) in logarithms; 0 when not scaled.
  double log_theta = 0, log_rest = 0;
  if (terms.scaled) {
    const double theta = static_cast<double>(c) / static_cast<double>(total);
    log_theta = std::log(theta);
    log_rest = std::log1p(-theta);
    terms.all = std::exp(log_all + static_cast<double>(c) * log_theta +
                         static_cast<double>(total - c) * log_rest);
  } else {
    terms.all = binomial_weight(static_cast<double>(total), static_cast<double>(c));
  }

  terms.term.resize(terms.offset[k]);
  terms.weight.resize(terms.offset[k]);
  for (std::size_t d = 0; d < k; ++d) {
    const double n = sizes[d];
    for (std::int64_t a = 0; a <= terms.largest[d]; ++a) {
      const std::size_t at = terms.at(d, a);
      const double count = static_cast<double>(a);
      terms.term[at] = statistic_term(a, sizes[d], c, total);
      terms.weight[at] = terms.scaled ? std::exp(log_binomial(n, count) + count * log_theta +
                                                 (n - count) * log_rest)
                                      : binomial_weight(n, count);
    }
  }
  return terms;
}

}  // namespace tarvik::median_test
