// The exact median test: the summed weight of the count vectors whose
// statistic reaches the observed one. Two engines answer the same problem
// with the same per-group terms: the enumeration of every vector, and the
// walk over the groups that merges equal partial states.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frame/budget.hpp"
#include "median_test/median_test.hpp"

namespace tarvik::median_test {

// Where the weights of the count vectors come from.
enum class Weights {
  log_gamma,     // C(n_j, a) from the library's log-gamma series, as binomial_weight
  saddle_point,  // binomial probabilities in Loader's saddle-point form, right at any N
};

struct MedianProblem {
  std::span<const std::int32_t> sizes;
  std::int64_t above = 0;  // c, the observations counted over all groups
  std::int64_t total = 0;  // N
  double observed = 0;     // the statistic of the observed counts, by mb_statistic
  Weights weights = Weights::log_gamma;
  Ordering ordering = Ordering::brown_mood_t;
};

// Per group j and count a = 0 .. min(c, n_j), the group's share of the
// statistic's sum (statistic_term of the problem's ordering) and its weight.
//
// log_gamma: the weight is C(n_j, a), as binomial_weight forms it. Where
// C(N, c) would pass the double range, every weight of group j is multiplied
// by theta^a (1 - theta)^(n_j - a), theta = c / N: a vector's product then
// carries the same factor theta^c (1 - theta)^(N - c) as every other, and so
// does `all`, so the p-value keeps its meaning.
//
// saddle_point: the weight is the binomial probability b(a; n_j, theta)
// times exp(n_j s), with s chosen so that `all`, the sum over every vector,
// is about 2^900: a vector's product is then its multivariate hypergeometric
// probability times `all`. No partial product passes `all` times
// sqrt(2 pi N), and probabilities far below 1e-300 keep their digits.
struct GroupTerms {
  std::int64_t above = 0;             // c
  std::vector<std::int64_t> largest;  // min(c, n_j)
  std::vector<std::int64_t> rest;     // rest[j]: the largest of groups j.. summed
  std::vector<std::size_t> offset;    // group j's counts start at offset[j]
  std::vector<double> term, weight;
  double factor = 0;       // statistic_factor of the ordering; 0 when c = 0 or c = N
  bool degenerate = false;  // c = 0 or c = N: one vector, statistic 0
  double threshold = 0;    // the observed statistic less the tolerance
  double all = 0;          // C(N, c), the weight of every vector together
  bool scaled = false;     // the weights carry the theta factors above

  std::size_t groups() const { return largest.size(); }
  std::size_t at(std::size_t group, std::int64_t count) const {
    return offset[group] + static_cast<std::size_t>(count);
  }
  double statistic(double term_sum) const { return degenerate ? 0.0 : factor * term_sum; }
};

// The bytes group_terms allocates: two doubles per count of every group.
std::uint64_t group_terms_bytes(const MedianProblem& problem);
GroupTerms group_terms(const MedianProblem& problem);
// The same, reading the budget as it goes (the saddle-point weights of large
// groups take a while); nothing when the budget stopped it.
std::optional<GroupTerms> group_terms(const MedianProblem& problem, frame::PacedCheck& pace);

struct MedianOutcome {
  double weight = 0;  // of the vectors reaching the observed statistic
  frame::Ending ending;
  int passes = 0;  // the walk's passes over the groups: 2 when the first could not decide
};

// Every count vector with 0 <= a_j <= n_j and sum c, group by group with an
// explicit stack; the product of the weights in group order, added when the
// statistic reaches the threshold. Partial vectors that cannot complete to
// the sum c are not visited. Every visited node reads the budget; when it
// stops, the weight holds the vectors visited. Never ends on memory.
MedianOutcome mb_enumerate(const GroupTerms& terms, frame::Budget& budget);

// The same weight, walking the groups in order with states (count placed,
// partial sum of the statistic). A first pass merges sums that agree within
// a few units in the last place and tracks how far that can move them; in
// the rare case that this could change a vector's test against the
// threshold, a second pass merges only sums equal to the bit, deciding every
// vector with the enumeration's own arithmetic. Ends on memory, with no
// meaning in the weight, when its tables or states would pass the budget's
// memory ceiling (beside the terms, which it counts too). When the budget
// stops it, the weight holds what was settled.
MedianOutcome mb_group_walk(const GroupTerms& terms, frame::PacedCheck& pace);

// Steps of the walk (a child state evaluated, a table cell) of a few
// nanoseconds each between two readings of the clock.
inline constexpr std::uint64_t kWalkStepsPerClockRead = 1 << 16;

}  // namespace tarvik::median_test
