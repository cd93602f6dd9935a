// The exact Mann-Whitney tallies from the distribution of the rank sum,
// without visiting arrangements.
//
// Why this way: the tallies only ask how many of the C(N, n1) arrangements
// have a sum at most or at least a few thresholds, and a sum is a whole
// number once doubled. So each tail is a count by integer key, and the
// thresholds are found by applying the walk's own tests (same tolerance, same
// double S = key / 2) to keys. Two engines count:
//  - without ties, the generating polynomial of the Mann-Whitney count,
//    O(min(n1, n2) x the keys on W's side), built only up to the keys that a
//    tail needs (the distribution is symmetric, so the far side never is),
//    up to min(n1, n2) = 800;
//  - with ties, a subset count over each half of the pooled values, the
//    halves paired at the end: only additions, O(N^4 / 96) for N values in
//    the worst case, less when ties leave few distinct keys.
// Every arrangement of positions weighs one, as in the walk; tied values are
// items of equal key, so a tie group of t adds j members in C(t, j) ways.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "rank_tests/mann_whitney.hpp"
#include "rank_tests/mann_whitney_counts.hpp"

namespace tarvik::rank_tests {
namespace {

// The largest key in [lo, hi] where `holds` is true, for a test true on a
// prefix of the range; lo - 1 when it holds nowhere.
template <class Test>
std::int64_t last_where(std::int64_t lo, std::int64_t hi, Test holds) {
  std::int64_t found = lo - 1;
  while (lo <= hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (holds(mid)) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

// The smallest key in [lo, hi] where `holds` is true, for a test true on a
// suffix of the range; hi + 1 when it holds nowhere.
template <class Test>
std::int64_t first_where(std::int64_t lo, std::int64_t hi, Test holds) {
  std::int64_t found = hi + 1;
  while (lo <= hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (holds(mid)) {
      found = mid;
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return found;
}

// The tails as sets of keys between the least and the greatest sum.
struct TailKeys {
  std::int64_t lower_max = 0;  // lower tail: key <= lower_max
  std::int64_t upper_min = 0;  // upper tail: key >= upper_min
  bool two_sided_all = false;  // W at E: every arrangement is two-sided extreme
  std::int64_t near_max = 0;   // otherwise key <= near_max ...
  std::int64_t far_min = 0;    // ... or key >= far_min
};

TailKeys tail_keys(const RankSumTails& tails, std::int64_t kmin, std::int64_t kmax,
                   std::int64_t doubled_expected) {
  const auto sum = [](std::int64_t key) { return static_cast<double>(key) * 0.5; };
  TailKeys t;
  t.lower_max = last_where(kmin, kmax, [&](std::int64_t k) { return tails.lower(sum(k)); });
  t.upper_min = first_where(kmin, kmax, [&](std::int64_t k) { return tails.upper(sum(k)); });
  // |S - E| grows away from E on either side, so each side is one run of keys.
  t.two_sided_all = tails.two_sided(sum(doubled_expected));
  const auto extreme = [&](std::int64_t k) { return tails.two_sided(sum(k)); };
  t.near_max = last_where(kmin, std::min(kmax, doubled_expected), extreme);
  t.far_min = first_where(std::max(kmin, doubled_expected), kmax, extreme);
  return t;
}

// The generating polynomial's rounding grows with its factors, min(n1, n2):
// against the subset counts its counts agree within 1e-16 at 700 vs 700 and
// 3e-14 at 800 vs 800. Past that the subset counts, all additions, answer.
constexpr std::size_t kMostPolynomialFactors = 800;

bool untied(std::span<const std::int64_t> keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != 2 * static_cast<std::int64_t>(i + 1)) return false;
  }
  return true;
}

}  // namespace

RankSumOutcome count_rank_sums(const RankSumProblem& problem, frame::Budget& budget) {
  RankSumOutcome outcome;
  frame::PacedCheck paced(budget, kWorkPerClockRead);
  if (paced.check()) {
    outcome.ending = budget.ending();
    return outcome;
  }
  const std::size_t n = problem.values.size();
  const std::size_t n1 = problem.n1;
  const RankSumTails tails(problem.w, n1, n);
  if (n1 == 0 || n1 == n) {
    // One arrangement, whose sum is W (0 for an empty first sample).
    tails.count(n1 == 0 ? 0.0 : problem.w, outcome.tallies);
    return outcome;
  }

  std::vector<std::int64_t> keys(n);
  for (std::size_t i = 0; i < n; ++i) keys[i] = static_cast<std::int64_t>(problem.values[i] * 2);
  std::int64_t kmin = 0, kmax = 0;
  for (std::size_t i = 0; i < n1; ++i) {
    kmin += keys[i];
    kmax += keys[n - 1 - i];
  }
  // 2E = (N + 1) n1, whole.
  const std::int64_t doubled_expected =
      static_cast<std::int64_t>(n + 1) * static_cast<std::int64_t>(n1);
  const TailKeys t = tail_keys(tails, kmin, kmax, doubled_expected);

  std::vector<KeyQuery> queries = {{t.lower_max, false}, {t.upper_min, true}};
  if (!t.two_sided_all) {
    queries.push_back({t.near_max, false});
    queries.push_back({t.far_min, true});
  }
  const bool polynomial =
      untied(keys) && (!problem.any_size || std::min(n1, n - n1) <= kMostPolynomialFactors);
  const KeyCounts counts = polynomial
                               ? untied_key_counts(n1, n - n1, queries, paced, problem.any_size)
                               : split_key_counts(keys, n1, queries, paced);
  outcome.ending = counts.ending;
  if (!counts.ending.complete()) return outcome;
  outcome.tallies.scale = counts.scale;
  outcome.tallies.total = counts.total;
  outcome.tallies.lower = counts.counts[0];
  outcome.tallies.upper = counts.counts[1];
  outcome.tallies.two_sided = t.two_sided_all ? counts.total : counts.counts[2] + counts.counts[3];
  return outcome;
}

}  // namespace tarvik::rank_tests
