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

// Whole counts of the tails by doubled rank sum, built one pooled value at a
// time in the integer type Count, so they hold past 2^53 where sums of
// doubles would not be exact: 64 bits for N <= 64, 128 bits for N <= 128.
template <class Count>
struct CountedTails {
  double w = 0;
  Count total = 0, lower = 0, upper = 0, two_sided = 0;
};

template <class Count>
CountedTails<Count> counted_tails(const std::vector<double>& first, const std::vector<double>& second) {
  const std::vector<double> ranks = pooled_ranks(first, second);
  const std::size_t n1 = first.size(), n = ranks.size();
  std::size_t top = 0;
  for (double r : ranks) top += static_cast<std::size_t>(2 * r);
  // ways[m][k]: subsets of m of the values so far with doubled sum k.
  std::vector<std::vector<Count>> ways(n1 + 1, std::vector<Count>(top + 1, 0));
  ways[0][0] = 1;
  for (double r : ranks) {
    const auto key = static_cast<std::size_t>(2 * r);
    for (std::size_t m = n1; m >= 1; --m) {
      for (std::size_t k = top; k >= key; --k) ways[m][k] += ways[m - 1][k - key];
    }
  }
  CountedTails<Count> t;
  for (std::size_t i = 0; i < n1; ++i) t.w += ranks[i];
  const TailCounter counter(t.w, n1, n);
  for (std::size_t k = 0; k <= top; ++k) {
    const Count c = ways[n1][k];
    if (c == 0) continue;
    Tails one;
    counter.count(static_cast<double>(k) / 2, one);
    t.total += c;
    if (one.lower > 0) t.lower += c;
    if (one.upper > 0) t.upper += c;
    if (one.two_sided > 0) t.two_sided += c;
  }
  return t;
}

inline Tails exact_tails(const std::vector<double>& first, const std::vector<double>& second) {
  const CountedTails<std::uint64_t> c = counted_tails<std::uint64_t>(first, second);
  Tails t;
  t.w = c.w;
  t.total = static_cast<double>(c.total);
  t.lower = static_cast<double>(c.lower);
  t.upper = static_cast<double>(c.upper);
  t.two_sided = static_cast<double>(c.two_sided);
  return t;
}

__extension__ typedef unsigned __int128 WideCount;

// count / total to about 1e-18 relative.
inline long double share(WideCount count, WideCount total) {
  return static_cast<long double>(count) / static_cast<long double>(total);
}

}  // namespace tarvik::testing
