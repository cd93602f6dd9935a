// The per-category quantities both exact searches fold: expected counts,
// terms of the statistic, tails of the proportions and log-factorials, each
// computed as chisq_statistic and multinomial_probability compute them, so
// that a statistic or a probability folded from them equals the one those
// routines give for the whole vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "goodness_of_fit/fit_problem.hpp"

namespace tarvik::gof {

class FitTerms {
 public:
  explicit FitTerms(const FitProblem& problem);

  std::size_t k() const { return k_; }
  std::int64_t n() const { return n_; }
  double n_double() const { return n_double_; }
  double reach() const { return reach_; }  // observed statistic less the tolerance
  double log_n_factorial() const { return log_n_factorial_; }

  double p(std::size_t i) const { return p_[i]; }
  double log_p(std::size_t i) const { return log_p_[i]; }
  double tail(std::size_t i) const { return tail_[i]; }  // p_i + ... + p_k-1, folded from i
  double zero_term(std::size_t i) const { return zero_term_[i]; }

  // One category's term of the statistic of a vector of total n.
  double term(std::size_t i, double count) const {
    const double diff = count - expected_[i];
    return diff * diff / expected_[i];
  }

  // ln m! as log_gamma gives it.
  double log_factorial(std::int64_t m) const;

  // r trials spread over categories j.. in proportion to their shares (the
  // completion of least statistic) into out[j..]; returns the total of the
  // vector with the n - r trials before j, which rounding can move off n.
  double spread(std::size_t j, std::int64_t r, std::span<double> out) const;

 private:
  std::size_t k_;
  std::int64_t n_;
  double n_double_;
  double reach_;
  double log_n_factorial_;
  std::vector<double> p_, log_p_, tail_, expected_, zero_term_, log_factorials_;
};

}  // namespace tarvik::gof
