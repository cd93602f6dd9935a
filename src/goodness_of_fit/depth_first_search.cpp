#include "goodness_of_fit/depth_first_search.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

#include "goodness_of_fit/factor_walk.hpp"
#include "goodness_of_fit/fit_terms.hpp"
#include "goodness_of_fit/tail_sum.hpp"

namespace tarvik::gof {
namespace {

// The vertex bound (all the remaining trials in the next category) is the
// largest statistic of a subtree only when that category has the smallest of
// the remaining proportions, hence the ascending order.
//
// The part of the statistic and of the log probability a prefix contributes
// is kept per level. The levels live on the heap: the depth is k.
class Search {
 public:
  Search(const FitProblem& problem, frame::Budget& budget)
      : t_(problem),
        k_(t_.k()),
        budget_(budget, t_.saddle_point() ? kSaddlePointSteps : kStepsPerCheck),
        spread_(k_),
        sum_(k_ + 1),
        statistic_(k_ + 1),
        log_(k_ + 1),
        probability_(t_.saddle_point() ? k_ + 1 : 0),
        walks_(t_.saddle_point() ? k_ + 1 : 0),
        count_(k_ + 1),
        next_(k_ + 1),
        remaining_(k_ + 1) {}

  FitOutcome run() {
    if (t_.saddle_point()) probability_[0] = 1;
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
        statistic_[top + 1] = statistic_[top] + t_.term(top, count);
        if (t_.saddle_point()) {
          probability_[top + 1] = probability_[top] * walks_[top].at(m);
        } else {
          log_[top + 1] = log_[top] + t_.prefix_log(top, m);
        }
        if (step(top + 1)) ++top;
      }
    }
    return {subtrees_, p_value_.value(), budget_.budget().ending(), Declined::no};
  }

 private:
  // A step folds every category after it with log_gamma, one sum with
  // saddle_point.
  static constexpr int kStepsPerCheck = 32;
  static constexpr int kSaddlePointSteps = 1024;

  // The step at depth j (categories 0..j-1 fixed). True when it descends:
  // its level is then open with the counts 0..R of category j to try.
  bool step(std::size_t j) {
    if (budget_.check()) {
      stopped_ = true;
      return false;
    }
    const std::int64_t r = t_.n() - sum_[j];
    const double rest = static_cast<double>(r);
    const double reach = t_.reach();
    if (j + 1 == k_) {
      if (statistic_[j] + t_.term(j, rest) >= reach) {
        // The last category takes the rest: with conditional shares, surely.
        p_value_.add(t_.saddle_point() ? probability_[j]
                                       : t_.probability(log_[j] + t_.prefix_log(j, r)));
      }
      return false;
    }
    const double vertex = t_.vertex(j, statistic_[j] + t_.term(j, rest));
    // Only a vertex below the reach of the tolerance rules the subtree out:
    // vectors whose statistic equals the observed one but is folded in another
    // order can come out an ulp below it.
    if (reach > vertex) return false;
    if (accept_whole(j, r)) return false;
    remaining_[j] = r;
    next_[j] = 0;
    if (t_.saddle_point()) walks_[j] = FactorWalk(t_, j, FactorWalk::Line::row, r);
    return true;
  }

  // The completion proportional to the remaining proportions has the least
  // statistic of the subtree; when it still reaches the observed value the
  // whole subtree counts, as one merged category.
  bool accept_whole(std::size_t j, std::int64_t r) {
    double statistic = 0;
    const double total = t_.saddle_point() ? t_.n_double() : t_.spread(j, r, spread_);
    if (t_.saddle_point()) {
      statistic = statistic_[j] + t_.least_completion(j, r);
    } else if (total == t_.n_double()) {
      statistic = statistic_[j];
      for (std::size_t i = j; i < k_; ++i) statistic += t_.term(i, spread_[i]);
    } else {
      // The spread does not sum back to n exactly: every expected count moves.
      auto add = [&](double count, double p) {
        const double expected = total * p;
        const double diff = count - expected;
        statistic += diff * diff / expected;
      };
      for (std::size_t i = 0; i < j; ++i) add(count_[i], t_.p(i));
      for (std::size_t i = j; i < k_; ++i) add(spread_[i], t_.p(i));
    }
    if (!(statistic > t_.reach())) return false;
    subtrees_ += 1;
    p_value_.add(t_.saddle_point() ? probability_[j]
                                   : t_.probability(log_[j] + t_.merged_log(j, r)));
    return true;
  }

  const FitTerms t_;
  const std::size_t k_;
  // Reading the clock costs more than a step: the search stops within
  // microseconds of the limit all the same.
  frame::PacedCheck budget_;
  std::vector<double> spread_;

  // Per level j: the fixed prefix's trial count, its folded statistic and log
  // probability terms (log_gamma) or probability with the rest in the
  // categories from j on and the walk of its next factors (saddle_point), the
  // count chosen at j, and the loop over counts.
  std::vector<std::int64_t> sum_;
  std::vector<double> statistic_;
  std::vector<double> log_;
  std::vector<double> probability_;
  std::vector<FactorWalk> walks_;
  std::vector<double> count_;
  std::vector<std::int64_t> next_;
  std::vector<std::int64_t> remaining_;

  double subtrees_ = 0;
  TailSum p_value_{t_.saddle_point()};
  bool stopped_ = false;
};

}  // namespace

FitOutcome depth_first_search(const FitProblem& problem, frame::Budget& budget) {
  // Fifteen doubles a category, in levels and the spread.
  const std::uint64_t bytes =
      (static_cast<std::uint64_t>(problem.p.size()) + 1) * 15 * sizeof(double);
  if (bytes > budget.memory_ceiling()) return {0, 0, frame::Ending::memory(bytes), Declined::no};
  return Search(problem, budget).run();
}

}  // namespace tarvik::gof
