#include <algorithm>
#include <cmath>
#include <numbers>

#include "kernel/log_gamma.hpp"
#include "kernel/saddle_point.hpp"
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

// The saddle-point weights of all vectors sum to about 2^kScale.
constexpr int kScale = 900;
// Counts walked by ratios from one saddle-point weight.
constexpr std::int64_t kRun = 32;

// The weight of count a in a group, one source or the other.
class WeightSource {
 public:
  WeightSource(const MedianProblem& problem, GroupTerms& terms)
      : saddle_(problem.weights == Weights::saddle_point),
        c_(static_cast<double>(problem.above)),
        total_(static_cast<double>(problem.total)) {
    if (saddle_) {
      start_saddle(terms);
    } else {
      start_log_gamma(terms);
    }
  }

  // Group d of n values comes next; groups 0 .. d - 1 hold `before` values.
  void group(double n, double before) {
    n_ = n;
    if (!saddle_ || degenerate_) return;
    // The group's share of the power of two is whole, so that it scales
    // exactly; the rest of its share of 1 / b(c; N, theta) is small.
    const double to = std::floor(kScale * ((before + n) / total_));
    const double from = std::floor(kScale * (before / total_));
    exponent_ = static_cast<int>(to - from);
    shift_ = -(n / total_) * log_all_;
    shift_sum_ += shift_;
  }

  double weight(std::int64_t a, std::int64_t largest) const {
    const double count = static_cast<double>(a);
    if (!saddle_) {
      if (!scaled_) return binomial_weight(n_, count);
      return std::exp(log_binomial(n_, count) + count * log_theta_ + (n_ - count) * log_rest_);
    }
    if (degenerate_) return a == largest ? 1.0 : 0.0;  // the only vector
    const double x = kernel::log_binomial_probability(count, n_, theta_, rest_) + shift_;
    // Far in a tail the power of two goes into the exponent, which would
    // otherwise underflow first.
    if (x < -700) return std::exp(x + exponent_ * std::numbers::ln2);
    return std::ldexp(std::exp(x), exponent_);
  }

  // The weights of counts 0 .. weights.size() - 1 in the current group.
  // False when the budget stopped it.
  bool fill(std::span<double> weights, frame::PacedCheck* pace) const {
    const auto largest = static_cast<std::int64_t>(weights.size()) - 1;
    if (!saddle_ || degenerate_) {
      for (std::int64_t a = 0; a <= largest; ++a) {
        if (pace && pace->check()) return false;
        weights[static_cast<std::size_t>(a)] = weight(a, largest);
      }
      return true;
    }
    // The saddle-point form at every kRun-th count out from the mode, and
    // the ratio of neighbouring weights between (a few units in the last
    // place each), walking away from the mode so that a weight that
    // underflows is followed only by smaller ones.
    const double odds = theta_ / rest_;
    const std::int64_t mode =
        std::clamp(static_cast<std::int64_t>(std::floor((n_ + 1) * theta_)), std::int64_t{0},
                   largest);
    auto at = [&](std::int64_t a) -> double& { return weights[static_cast<std::size_t>(a)]; };
    for (std::int64_t from = mode; from <= largest; from += kRun) {
      if (pace && (pace->count(kRun), pace->check())) return false;
      double w = at(from) = weight(from, largest);
      for (std::int64_t a = from + 1; a <= std::min(from + kRun - 1, largest); ++a) {
        w *= (n_ - static_cast<double>(a - 1)) / static_cast<double>(a) * odds;
        at(a) = w;
      }
    }
    for (std::int64_t from = mode - 1; from >= 0; from -= kRun) {
      if (pace && (pace->count(kRun), pace->check())) return false;
      double w = at(from) = weight(from, largest);
      for (std::int64_t a = from - 1; a >= std::max(from - kRun + 1, std::int64_t{0}); --a) {
        w *= static_cast<double>(a + 1) / (n_ - static_cast<double>(a)) / odds;
        at(a) = w;
      }
    }
    return true;
  }

  double all() const {
    if (saddle_ && !degenerate_) return std::ldexp(std::exp(shift_sum_ + log_all_), kScale);
    return all_;
  }

 private:
  void start_log_gamma(GroupTerms& terms) {
    const double log_all = log_binomial(total_, c_);
    scaled_ = log_all > kLargestLogWeight;
    // theta^a (1 - theta)^(n - a) in logarithms; 0 when not scaled.
    if (scaled_) {
      const double theta = c_ / total_;
      log_theta_ = std::log(theta);
      log_rest_ = std::log1p(-theta);
      all_ = std::exp(log_all + c_ * log_theta_ + (total_ - c_) * log_rest_);
    } else {
      all_ = binomial_weight(total_, c_);
    }
    terms.scaled = scaled_;
  }

  void start_saddle(GroupTerms& terms) {
    degenerate_ = terms.degenerate;
    if (degenerate_) {
      all_ = 1;
      return;
    }
    theta_ = c_ / total_;
    rest_ = (total_ - c_) / total_;
    log_all_ = kernel::log_binomial_probability(c_, total_, theta_, rest_);
    terms.scaled = true;
  }

  bool saddle_;
  double c_, total_;
  double n_ = 0;
  double all_ = 0;
  // log_gamma
  bool scaled_ = false;
  double log_theta_ = 0, log_rest_ = 0;
  // saddle_point
  bool degenerate_ = false;
  double theta_ = 0, rest_ = 0, log_all_ = 0;
  double shift_ = 0, shift_sum_ = 0;
  int exponent_ = 0;
};

std::optional<GroupTerms> build(const MedianProblem& problem, frame::PacedCheck* pace) {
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
  terms.factor = terms.degenerate ? 0.0 : statistic_factor(c, total, problem.ordering);
  terms.threshold = problem.observed - kernel::statistic_tolerance();

  WeightSource source(problem, terms);
  terms.term.resize(terms.offset[k]);
  terms.weight.resize(terms.offset[k]);
  double before = 0;
  for (std::size_t d = 0; d < k; ++d) {
    const double n = sizes[d];
    source.group(n, before);
    before += n;
    const std::size_t first = terms.at(d, 0), counts = static_cast<std::size_t>(terms.largest[d]) + 1;
    for (std::int64_t a = 0; a <= terms.largest[d]; ++a) {
      terms.term[first + static_cast<std::size_t>(a)] = statistic_term(a, sizes[d], c, total, problem.ordering);
    }
    if (pace) pace->count(counts);
    if (!source.fill(std::span<double>(terms.weight).subspan(first, counts), pace)) {
      return std::nullopt;
    }
  }
  terms.all = source.all();
  return terms;
}

}  // namespace

std::uint64_t group_terms_bytes(const MedianProblem& problem) {
  std::uint64_t counts = 0;
  for (std::int32_t n : problem.sizes) {
    counts += static_cast<std::uint64_t>(std::min<std::int64_t>(problem.above, n)) + 1;
  }
  return counts * 2 * sizeof(double);
}

GroupTerms group_terms(const MedianProblem& problem) { return *build(problem, nullptr); }

std::optional<GroupTerms> group_terms(const MedianProblem& problem, frame::PacedCheck& pace) {
  return build(problem, &pace);
}

}  // namespace tarvik::median_test
