// Mann-Whitney tallies by definition, for checking the library against: ranks
// counted directly, every subset of positions enumerated.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tarvik::testing {

// The 1-based mid-ranks of the pooled samples: one more than the number of
// smaller values, plus half the number of other equal ones.
inline std::vector<double> pooled_ranks(const std::vector<double>& first,
                                        const std::vector<double>& second) {
  std::vector<double> pool = first;
  pool.insert(pool.end(), second.begin(), second.end());
  std::vector<double> ranks;
  for (double x : pool) {
    double below = 0, equal = 0;
    for (double y : pool) {
      if (y < x) below += 1;
      if (y == x) equal += 1;
    }
    ranks.push_back(below + 1 + (equal - 1) / 2);
  }
  return ranks;
}

struct Tails {
  double w = 0;
  double total = 0, lower = 0, upper = 0, two_sided = 0;
};

// Counts the tails of one rank sum.
struct TailCounter {
  double w, expected, tol = std::sqrt(2.23e-16);
  TailCounter(double w_, std::size_t n1, std::size_t n)
      : w(w_), expected(static_cast<double>(n + 1) * static_cast<double>(n1) / 2) {}
  void count(double s, Tails& t) const {
    t.total += 1;
    if (s <= w + tol) t.lower += 1;
    if (s >= w - tol) t.upper += 1;
    if (std::fabs(s - expected) >= std::fabs(w - expected) - tol) t.two_sided += 1;
  }
};

// Every choice of n1 of the N pooled positions (N small).
inline Tails enumerate_tails(const std::vector<double>& first, const std::vector<double>& second) {
  const std::vector<double> ranks = pooled_ranks(first, second);
  const std::size_t n1 = first.size(), n = ranks.size();
  Tails t;
  for (std::size_t i = 0; i < n1; ++i) t.w += ranks[i];
  const TailCounter counter(t.w, n1, n);
  for (std::uint32_t mask = 0; mask < (std::uint32_t{1} << n); ++mask) {
    if (static_cast<std::size_t>(std::popcount(mask)) != n1) continue;
    double s = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (mask >> i & 1U) s += ranks[i];
    }
    counter.count(s, t);
  }
  return t;
}

}  // namespace tarvik::testing
