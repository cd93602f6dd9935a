#include "goodness_of_fit/fit_terms.hpp"

#include <cmath>

#include "kernel/log_gamma.hpp"
#include "kernel/tolerance.hpp"

namespace tarvik::gof {
namespace {

// ln m! comes from a table for the counts of a moderate n.
constexpr std::int64_t kLogFactorialTable = 1 << 16;

}  // namespace

FitTerms::FitTerms(const FitProblem& problem)
    : k_(problem.p.size()),
      n_(problem.n),
      n_double_(static_cast<double>(problem.n)),
      reach_(problem.observed - kernel::statistic_tolerance()),
      log_n_factorial_(kernel::log_gamma(n_double_ + 1)),
      p_(problem.p),
      log_p_(k_),
      tail_(k_),
      expected_(k_),
      zero_term_(k_) {
  for (std::size_t i = 0; i < k_; ++i) {
    log_p_[i] = std::log(p_[i]);
    expected_[i] = n_double_ * p_[i];
    zero_term_[i] = term(i, 0);
    double tail = 0;
    for (std::size_t j = i; j < k_; ++j) tail += p_[j];
    tail_[i] = tail;
  }
  if (n_ >= 0 && n_ < kLogFactorialTable) {
    log_factorials_.resize(static_cast<std::size_t>(n_) + 1);
    for (std::size_t m = 0; m < log_factorials_.size(); ++m) {
      log_factorials_[m] = kernel::log_gamma(static_cast<double>(m) + 1);
    }
  }
}

double FitTerms::log_factorial(std::int64_t m) const {
  if (m >= 0 && static_cast<std::size_t>(m) < log_factorials_.size()) {
    return log_factorials_[static_cast<std::size_t>(m)];
  }
  return kernel::log_gamma(static_cast<double>(m) + 1);
}

double FitTerms::spread(std::size_t j, std::int64_t r, std::span<double> out) const {
  const double rest = static_cast<double>(r);
  const double merged = tail_[j];
  double total = static_cast<double>(n_ - r);
  for (std::size_t i = j; i < k_; ++i) {
    out[i] = rest * p_[i] / merged;
    total += out[i];
  }
  return total;
}

}  // namespace tarvik::gof
