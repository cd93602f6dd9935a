/*
 * Precomputes per category what the exact searches add or multiply as they place one category
 * after another. The constructor fills the tables of one source of probabilities only: the
 * log_gamma route leaves the shares empty, and the saddle-point route leaves the log tails and log
 * n! at zero. Callers must therefore ask saddle_point() before using a method that belongs to one
 * route.
 */
#include "goodness_of_fit/fit_terms.hpp"

#include <cmath>

#include "goodness_of_fit/binomial_log.hpp"
#include "goodness_of_fit/tails.hpp"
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
      saddle_point_(problem.probabilities == Probabilities::saddle_point),
      p_(problem.p),
      log_p_(k_),
      tail_(k_),
      log_tail_(k_),
      expected_(k_),
      zero_term_(k_) {
  for (std::size_t i = 0; i < k_; ++i) {
    log_p_[i] = std::log(p_[i]);
    expected_[i] = n_double_ * p_[i];
    // Must follow the line above, as term reads expected_[i]. With no trials placed the term is
    // about the expected count itself.
    zero_term_[i] = term(i, 0);
  }
  if (saddle_point_) {
    const std::vector<double> tails = accurate_tails(p_);
    // The extra entry stays 0, so reading j + 1 at the last category adds nothing.
    rest_expected_.assign(k_ + 1, 0.0);
    share_.assign(k_, 1.0);
    rest_share_.assign(k_, 0.0);
    for (std::size_t i = 0; i < k_; ++i) {
      tail_[i] = tails[i];
      rest_expected_[i] = n_double_ * tails[i];
      if (i + 1 < k_) {
        share_[i] = p_[i] / tails[i];
        rest_share_[i] = tails[i + 1] / tails[i];
      }
    }
    return;
  }
  for (std::size_t i = 0; i < k_; ++i) {
    // Each tail is added afresh in index order; a running sum from the end could differ in the
    // last digits.
    double tail = 0;
    for (std::size_t j = i; j < k_; ++j) tail += p_[j];
    tail_[i] = tail;
    log_tail_[i] = std::log(tail);
  }
  log_n_factorial_ = kernel::log_gamma(n_double_ + 1);
  if (n_ >= 0 && n_ < kLogFactorialTable) {
    log_factorials_.resize(static_cast<std::size_t>(n_) + 1);
    for (std::size_t m = 0; m < log_factorials_.size(); ++m) {
      log_factorials_[m] = kernel::log_gamma(static_cast<double>(m) + 1);
    }
  }
}

double FitTerms::vertex_rest(std::size_t j) const {
  // Equal to the sum below but for rounding: with n = 10 and later proportions 0.3 and 0.5, the
  // zero terms 3 + 5 match 10 x 0.8.
  if (saddle_point_) return rest_expected_[j + 1];
  double rest = 0;
  for (std::size_t i = j + 1; i < k_; ++i) rest += zero_term_[i];
  return rest;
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
  // Starts from the trials already placed, so callers can compare the result with n exactly to
  // detect rounding.
  double total = static_cast<double>(n_ - r);
  for (std::size_t i = j; i < k_; ++i) {
    out[i] = rest * p_[i] / merged;
    total += out[i];
  }
  return total;
}

double FitTerms::merged_log(std::size_t j, std::int64_t r) const {
  return std::log(tail_[j]) * static_cast<double>(r) - log_factorial(r);
}

double FitTerms::probability(double log) const { return std::exp(log_n_factorial_ + log); }

double FitTerms::root_weight() const {
  if (saddle_point_) return 1;
  // The log factorials cancel, leaving tail_0 to the power n, which is about 1 when the
  // proportions sum to 1.
  return std::exp(log_n_factorial_ + (0.0 + (log_tail_[0] * n_double_ - log_factorial(n_))));
}

double FitTerms::log_factor(std::size_t j, std::int64_t r, std::int64_t m) const {
  return log_binomial(static_cast<double>(m), static_cast<double>(r), share_[j]);
}

// The log_gamma branch reads the tail after j, so j must not be the last category. For p_j = 0.2,
// tails 1 and 0.8, r = 2 and m = 1, it gives 2 x 0.2 x 0.8 = 0.32.
double FitTerms::factor(std::size_t j, std::int64_t r, std::int64_t m) const {
  if (saddle_point_) return std::exp(log_factor(j, r, m));
  const double binomial = (log_factorial(r) - log_factorial(m)) - log_factorial(r - m);
  const double powers =
      (log_p_[j] * static_cast<double>(m) + log_tail_[j + 1] * static_cast<double>(r - m)) -
      log_tail_[j] * static_cast<double>(r);
  return std::exp(binomial + powers);
}

}  // namespace tarvik::gof
