// The per-category quantities both exact searches fold: expected counts,
// terms of the statistic, tails of the proportions and the probability
// factors, each from the problem's source of probabilities. With log_gamma
// they are computed as chisq_statistic and multinomial_probability compute
// them, so that a statistic or a probability folded from them equals the one
// those routines give for the whole vector.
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
  bool saddle_point() const { return saddle_point_; }

  double p(std::size_t i) const { return p_[i]; }
  double tail(std::size_t i) const { return tail_[i]; }  // p_i + ... + p_k-1

  // One category's term of the statistic of a vector of total n.
  double term(std::size_t i, double count) const {
    const double diff = count - expected_[i];
    return diff * diff / expected_[i];
  }

  // The statistic of the vertex below category j: y is the partial
  // statistic with every trial left in j, the categories after it take none.
  double vertex(std::size_t j, double y) const {
    if (saddle_point_) return y + rest_expected_[j + 1];
    for (std::size_t i = j + 1; i < k_; ++i) y += zero_term_[i];
    return y;
  }
  // What the vertex adds to y, about.
  double vertex_rest(std::size_t j) const;

  // saddle_point: the statistic the categories from j on add with r trials
  // spread over them in proportion, the least of any completion.
  double least_completion(std::size_t j, std::int64_t r) const {
    const double expected = rest_expected_[j];
    const double diff = static_cast<double>(r) - expected;
    return diff * diff / expected;
  }

  // log_gamma: r trials spread over categories j.. in proportion to their
  // shares (the completion of least statistic) into out[j..]; returns the
  // total of the vector with the n - r trials before j, which rounding can
  // move off n.
  double spread(std::size_t j, std::int64_t r, std::span<double> out) const;

  // --- Probabilities --------------------------------------------------------
  // log_gamma: a partial vector's probability is probability(log), log folded
  // over its categories by adding prefix_log for each; merged_log adds the
  // categories from j on taking the r trials left as one, and prefix_log of
  // the last category with every trial left completes the vector.
  double prefix_log(std::size_t j, std::int64_t m) const {
    return log_p_[j] * static_cast<double>(m) - log_factorial(m);
  }
  double merged_log(std::size_t j, std::int64_t r) const;
  double probability(double log) const;

  // The probability of all n trials in the categories from the first on.
  double root_weight() const;
  // The probability of m of the r trials left in category j and the other
  // r - m in the categories after it, relative to all r from j on.
  double factor(std::size_t j, std::int64_t r, std::int64_t m) const;

  // saddle_point: the log of factor, and the binomial's two shares: of
  // category j in the tail from j, and of the rest.
  double log_factor(std::size_t j, std::int64_t r, std::int64_t m) const;
  double share(std::size_t j) const { return share_[j]; }
  double rest_share(std::size_t j) const { return rest_share_[j]; }

 private:
  // ln m! as log_gamma gives it.
  double log_factorial(std::int64_t m) const;

  std::size_t k_;
  std::int64_t n_;
  double n_double_;
  double reach_;
  bool saddle_point_;
  double log_n_factorial_ = 0;
  std::vector<double> p_, log_p_, tail_, log_tail_, expected_, zero_term_, log_factorials_;
  // saddle_point: n times the tails, and category j's share of its tail and
  // the share of the rest.
  std::vector<double> rest_expected_, share_, rest_share_;
};

}  // namespace tarvik::gof
