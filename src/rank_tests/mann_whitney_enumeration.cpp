#include <vector>

#include "rank_tests/mann_whitney.hpp"
#include "rank_tests/mann_whitney_counts.hpp"

namespace tarvik::rank_tests {
namespace {

// The walk over the sets of n1 positions p_1 < ... < p_n1 of the sorted
// ranks. Ranks are multiples of 1/2 and their sums stay far below 2^53, so
// every rank sum, prefix and difference of running sums here is exact.
class Walk {
 public:
  Walk(std::span<const double> sorted_values, std::size_t n1, double w, bool bulk,
       frame::Budget& budget)
      : n1_(n1),
        n_(sorted_values.size()),
        n2_(n_ - n1),
        w_(w),
        tails_(w, n1, n_),
        budget_(budget, kVisitsPerCheck),
        value_(n_ + 1),
        running_(n_ + 1),
        bulk_(bulk && n1 >= 3) {
    for (std::size_t i = 1; i <= n_; ++i) {
      value_[i] = sorted_values[i - 1];
      running_[i] = running_[i - 1] + value_[i];
    }
    if (bulk_) binomial_ = pascal_table(n1_, n2_);
  }

  RankSumOutcome run() {
    RankSumOutcome outcome{walk(), {}};
    outcome.ending = budget_.budget().ending();
    return outcome;
  }

 private:
  // Once the budget has stopped it stays stopped without a reading.
  bool out_of_time() { return budget_.check(); }

  RankSumTallies walk() {
    if (out_of_time()) return tallies_;
    if (n1_ == 0) {
      tails_.count(0.0, tallies_);
      return tallies_;
    }
    // position[d] is the candidate of level d, prefix[d] the sum of the values
    // at the positions of levels 1..d.
    std::vector<std::size_t> position(n1_ + 1, 0);
    std::vector<double> prefix(n1_ + 1, 0.0);
    std::size_t d = 1;
    while (d >= 1) {
      const std::size_t p = ++position[d];
      if (p > n2_ + d) {
        --d;
        continue;
      }
      const double s = prefix[d - 1] + value_[p];
      if (d == n1_) {
        // The last level counts its arrangements within its own visit.
        tails_.count(s, tallies_);
        continue;
      }
      prefix[d] = s;
      if (bulk_ && d + 2 <= n1_ && counted_in_bulk(d, p, s)) continue;
      if (out_of_time()) continue;
      ++d;
      position[d] = position[d - 1];
    }
    return tallies_;
  }

  // The completions of positions 1..d (p_d = p, sum s) have sums from the
  // next r positions (smin) to the last r (smax); when all lie on one side of
  // W, and the two-sided test treats them all alike, they are counted at once.
  bool counted_in_bulk(std::size_t d, std::size_t p, double s) {
    const std::size_t r = n1_ - d;
    const double smax = s + (running_[n_] - running_[n_ - r]);
    const double smin = s + (running_[p + r] - running_[p]);
    double* tail = nullptr;
    if (smax < w_) {
      tail = &tallies_.lower;
    } else if (smin > w_) {
      tail = &tallies_.upper;
    } else {
      return false;
    }
    const RankSumTails::Share share = tails_.two_sided_share(smin, smax);
    if (share == RankSumTails::Share::some) return false;
    const double ways = binomial_[r * (n2_ + 1) + (n_ - p - r)];  // C(N - p, r)
    tallies_.total += ways;
    *tail += ways;
    if (share == RankSumTails::Share::all) tallies_.two_sided += ways;
    return true;
  }

  const std::size_t n1_;
  const std::size_t n_;
  const std::size_t n2_;
  const double w_;
  const RankSumTails tails_;
  // A visit costs less than a reading of the clock: the walk stops within
  // microseconds of the limit all the same.
  static constexpr int kVisitsPerCheck = 64;
  frame::PacedCheck budget_;
  std::vector<double> value_;    // sorted rank + 1 at positions 1..N
  std::vector<double> running_;  // running_[i] = value_[1] + ... + value_[i]
  std::vector<double> binomial_;  // C(r + j, r) at r * (n2 + 1) + j
  const bool bulk_;
  RankSumTallies tallies_;
};

}  // namespace

RankSumOutcome enumerate_rank_sums(const RankSumProblem& problem, bool bulk,
                                   frame::Budget& budget) {
  return Walk(problem.values, problem.n1, problem.w, bulk, budget).run();
}

}  // namespace tarvik::rank_tests
