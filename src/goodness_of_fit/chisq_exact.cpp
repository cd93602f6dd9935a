#include "goodness_of_fit/chisq_exact.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "frame/counts.hpp"
#include "goodness_of_fit/chisq_statistic.hpp"
#include "kernel/log_gamma.hpp"
#include "kernel/ranking.hpp"
#include "kernel/sampling.hpp"
#include "kernel/tolerance.hpp"

namespace tarvik::gof {
namespace {

// The search over categories sorted by proportion. The vertex bound (all the
// remaining trials in the next category) is the largest statistic of a
// subtree only when that category has the smallest of the remaining
// proportions, hence the order.
//
// Statistics and probabilities are folded category after category exactly as
// chisq_statistic and multinomial_probability fold them, so the part a prefix
// contributes is kept per level and every value equals the one those routines
// give for the whole vector. The levels live on the heap: the depth is k.
class Search {
 public:
  Search(std::span<const double> p, double observed_statistic, std::int32_t n,
         const frame::TimeBudget& budget)
      : k_(p.size()),
        p_(p.begin(), p.end()),
        log_p_(k_),
        tail_(k_),
        expected_(k_),
        zero_term_(k_),
        spread_(k_),
        reach_(observed_statistic - kernel::statistic_tolerance()),
        n_(n),
        n_double_(n),
        log_n_factorial_(kernel::log_gamma(n_double_ + 1)),
        budget_(budget, kStepsPerCheck),
        sum_(k_ + 1),
        statistic_(k_ + 1),
        log_(k_ + 1),
        count_(k_ + 1),
        next_(k_ + 1),
        remaining_(k_ + 1) {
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

  void run(ExactFit& fit) {
    if (step(0)) {
      std::size_t top = 0;
      while (!stopped_) {
        if (next_[top] > remaining_[top]) {
          if (top == 0) break;
          --top;
          continue;
        }
        const std::int64_t m = next_[top]++;
        const double count = static_cast<double>(m);
        count_[top] = count;
        sum_[top + 1] = sum_[top] + m;
        statistic_[top + 1] = statistic_[top] + term(top, count);
        log_[top + 1] = log_[top] + (log_p_[top] * count - log_factorial(m));
        if (step(top + 1)) ++top;
      }
    }
    fit.subtrees = subtrees_;
    fit.p_value = p_value_;
  }

 private:
  static constexpr int kStepsPerCheck = 32;
  static constexpr std::int64_t kLogFactorialTable = 1 << 16;

  // ln m! as log_gamma gives it, from a table for the counts of a moderate n.
  double log_factorial(std::int64_t m) const {
    if (m >= 0 && static_cast<std::size_t>(m) < log_factorials_.size()) {
      return log_factorials_[static_cast<std::size_t>(m)];
    }
    return kernel::log_gamma(static_cast<double>(m) + 1);
  }

  // One category's term of the statistic of an integral vector (total n).
  double term(std::size_t i, double count) const {
    const double diff = count - expected_[i];
    return diff * diff / expected_[i];
  }

  // The step at depth j (categories 0..j-1 fixed). True when it descends:
  // its level is then open with the counts 0..R of category j to try.
  bool step(std::size_t j) {
    if (budget_.check()) {
      stopped_ = true;
      return false;
    }
    const std::int64_t r = n_ - sum_[j];
    const double rest = static_cast<double>(r);
    if (j + 1 == k_) {
      if (statistic_[j] + term(j, rest) >= reach_) {
        p_value_ += std::exp(log_n_factorial_ +
                             (log_[j] + (log_p_[j] * rest - log_factorial(r))));
      }
      return false;
    }
    double vertex = statistic_[j] + term(j, rest);
    for (std::size_t i = j + 1; i < k_; ++i) vertex += zero_term_[i];
    // Only a vertex below the reach of the tolerance rules the subtree out:
    // vectors whose statistic equals the observed one but is folded in another
    // order can come out an ulp below it.
    if (reach_ > vertex) return false;
    if (accept_whole(j, r)) return false;
    remaining_[j] = r;
    next_[j] = 0;
    return true;
  }

  // The completion proportional to the remaining proportions has the least
  // statistic of the subtree; when it still reaches the observed value the
  // whole subtree counts, as one merged category.
  bool accept_whole(std::size_t j, std::int64_t r) {
    const double rest = static_cast<double>(r);
    const double merged = tail_[j];
    double total = static_cast<double>(sum_[j]);
    for (std::size_t i = j; i < k_; ++i) {
      spread_[i] = rest * p_[i] / merged;
      total += spread_[i];
    }
    double statistic = 0;
    if (total == n_double_) {
      statistic = statistic_[j];
      for (std::size_t i = j; i < k_; ++i) statistic += term(i, spread_[i]);
    } else {
      // The spread does not sum back to n exactly: every expected count moves.
      auto add = [&](double count, double p) {
        const double expected = total * p;
        const double diff = count - expected;
        statistic += diff * diff / expected;
      };
      for (std::size_t i = 0; i < j; ++i) add(count_[i], p_[i]);
      for (std::size_t i = j; i < k_; ++i) add(spread_[i], p_[i]);
    }
    if (!(statistic > reach_)) return false;
    subtrees_ += 1;
    p_value_ += std::exp(log_n_factorial_ +
                         (log_[j] + (std::log(merged) * rest - log_factorial(r))));
    return true;
  }

  const std::size_t k_;
  const std::vector<double> p_;
  std::vector<double> log_p_;
  std::vector<double> tail_;  // p_j + ... + p_k-1, folded from j
  std::vector<double> expected_;
  std::vector<double> zero_term_;
  std::vector<double> spread_;
  std::vector<double> log_factorials_;
  const double reach_;  // observed statistic less the tolerance
  const std::int64_t n_;
  const double n_double_;
  const double log_n_factorial_;
  // Reading the clock costs more than a step: the search stops within
  // microseconds of the limit all the same.
  frame::PacedBudget budget_;

  // Per level j: the fixed prefix's trial count, its folded statistic and log
  // probability terms, the count chosen at j, and the loop over counts.
  std::vector<std::int64_t> sum_;
  std::vector<double> statistic_;
  std::vector<double> log_;
  std::vector<double> count_;
  std::vector<std::int64_t> next_;
  std::vector<std::int64_t> remaining_;

  double subtrees_ = 0;
  double p_value_ = 0;
  bool stopped_ = false;
};

}  // namespace

ExactFit chisq_exact(std::span<const double> observed, std::span<const double> proportions,
                     const frame::TimeBudget& budget) {
  ExactFit fit;
  fit.statistic = chisq_statistic(observed, proportions);
  double total = 0;
  for (double o : observed) total += o;
  const std::int32_t n = frame::to_count(total);

  const std::size_t k = observed.size();
  if (k == 0) {
    if (budget.check()) return fit;
    if (0.0 >= fit.statistic - kernel::statistic_tolerance()) {
      fit.p_value = kernel::multinomial_probability({}, {});
    }
    return fit;
  }

  std::vector<std::size_t> order(k);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return kernel::ascending_less(proportions[a], proportions[b]);
  });
  std::vector<double> sorted_observed(k), sorted_p(k);
  for (std::size_t i = 0; i < k; ++i) {
    sorted_observed[i] = observed[order[i]];
    sorted_p[i] = proportions[order[i]];
  }
  // The search compares statistics folded in its own order; the observed one
  // is folded the same way.
  Search search(sorted_p, chisq_statistic(sorted_observed, sorted_p), n, budget);
  search.run(fit);
  return fit;
}

}  // namespace tarvik::gof
