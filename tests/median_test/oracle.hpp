// Brute-force p-values of the median test: every way of assigning the
// observations to the group slots, counted with exact integer arithmetic.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace tarvik::testing {

struct Grouped {
  std::vector<std::vector<double>> groups;

  std::vector<double> data() const {
    std::vector<double> all;
    for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
    return all;
  }
  std::vector<double> sizes() const {
    std::vector<double> n;
    for (const auto& g : groups) n.push_back(static_cast<double>(g.size()));
    return n;
  }
};

// The median by a full sort (no NaN in these fixtures).
inline double sorted_median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) * 0.5;
}

// Sum over groups of a_j^2 / n_j times the common multiple L of the sizes:
// for a fixed total above the median it orders the count vectors as every
// form of the statistic does, and is exact.
inline std::int64_t scaled_spread(const std::vector<std::int64_t>& a,
                                  const std::vector<std::int64_t>& n, std::int64_t common) {
  std::int64_t sum = 0;
  for (std::size_t j = 0; j < a.size(); ++j) {
    if (n[j] > 0) sum += a[j] * a[j] * (common / n[j]);
  }
  return sum;
}

inline std::int64_t common_multiple(const std::vector<std::int64_t>& n) {
  std::int64_t l = 1;
  for (std::int64_t s : n) {
    if (s > 0) l = std::lcm(l, s);
  }
  return l;
}

// The share of the N! orders of the observations, dealt to the groups in
// their sizes, whose counts above the median spread at least as far as the
// observed ones. For small N.
inline double assignment_p_value(const Grouped& g, bool at_or_above) {
  const std::vector<double> data = g.data();
  const double m = sorted_median(data);
  std::vector<std::int64_t> n;
  for (const auto& group : g.groups) n.push_back(static_cast<std::int64_t>(group.size()));
  const std::int64_t common = common_multiple(n);
  auto spread = [&](const std::vector<double>& values) {
    std::vector<std::int64_t> a(n.size(), 0);
    std::size_t next = 0;
    for (std::size_t j = 0; j < n.size(); ++j) {
      for (std::int64_t i = 0; i < n[j]; ++i, ++next) {
        if (at_or_above ? values[next] >= m : values[next] > m) ++a[j];
      }
    }
    return scaled_spread(a, n, common);
  };
  const std::int64_t observed = spread(data);
  std::vector<std::size_t> order(data.size());
  std::iota(order.begin(), order.end(), 0U);
  double all = 0, extreme = 0;
  std::vector<double> arranged(data.size());
  do {
    for (std::size_t i = 0; i < order.size(); ++i) arranged[i] = data[order[i]];
    all += 1;
    if (spread(arranged) >= observed) extreme += 1;
  } while (std::next_permutation(order.begin(), order.end()));
  return extreme / all;
}

// The same from the group sizes and the observed counts alone, over every
// choice of the c slots that hold the observations above the median: for
// larger N with small c.
inline double slot_p_value(const std::vector<std::int64_t>& n,
                           const std::vector<std::int64_t>& observed_counts) {
  std::vector<std::size_t> group_of;
  for (std::size_t j = 0; j < n.size(); ++j) group_of.insert(group_of.end(), static_cast<std::size_t>(n[j]), j);
  std::int64_t c = 0;
  for (std::int64_t a : observed_counts) c += a;
  const std::int64_t common = common_multiple(n);
  const std::int64_t observed = scaled_spread(observed_counts, n, common);
  std::vector<bool> chosen(group_of.size(), false);
  std::fill(chosen.begin(), chosen.begin() + c, true);
  double all = 0, extreme = 0;
  std::vector<std::int64_t> a(n.size());
  do {
    std::fill(a.begin(), a.end(), 0);
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      if (chosen[i]) ++a[group_of[i]];
    }
    all += 1;
    if (scaled_spread(a, n, common) >= observed) extreme += 1;
  } while (std::prev_permutation(chosen.begin(), chosen.end()));
  return extreme / all;
}

// The p-value of k groups of one size n from their observed counts, for sizes
// beyond any enumeration: with equal sizes and a fixed sum c the statistic
// orders the vectors as sum a_j^2 does, an exact integer key, and a walk over
// (count placed, key) sums the weights C(n, a) from Pascal's triangle in
// long double. The total is the same walk's sum over every key.
inline long double equal_groups_p_value(int n, const std::vector<int>& counts) {
  const int k = static_cast<int>(counts.size());
  int c = 0, observed = 0;
  for (int a : counts) {
    c += a;
    observed += a * a;
  }
  std::vector<long double> binomial(static_cast<std::size_t>(n) + 1, 0);
  binomial[0] = 1;
  for (int i = 1; i <= n; ++i) {
    for (int a = i; a > 0; --a) binomial[static_cast<std::size_t>(a)] += binomial[static_cast<std::size_t>(a - 1)];
  }
  const int top = std::min(c, n);
  const int keys = k * top * top + 1;
  auto cell = [&](int placed, int key) {
    return static_cast<std::size_t>(placed) * static_cast<std::size_t>(keys) + static_cast<std::size_t>(key);
  };
  std::vector<long double> layer(static_cast<std::size_t>(c + 1) * static_cast<std::size_t>(keys), 0);
  std::vector<long double> next(layer.size());
  layer[cell(0, 0)] = 1;
  for (int j = 0; j < k; ++j) {
    std::fill(next.begin(), next.end(), 0.0L);
    for (int placed = 0; placed <= c; ++placed) {
      for (int key = 0; key < keys; ++key) {
        const long double w = layer[cell(placed, key)];
        if (w == 0) continue;
        for (int a = 0; a <= std::min(top, c - placed); ++a) {
          next[cell(placed + a, key + a * a)] += w * binomial[static_cast<std::size_t>(a)];
        }
      }
    }
    layer.swap(next);
  }
  long double tail = 0, all = 0;
  for (int key = 0; key < keys; ++key) {
    all += layer[cell(c, key)];
    if (key >= observed) tail += layer[cell(c, key)];
  }
  return tail / all;
}

// Two groups of sizes n1, n2 with a1, a2 above the median: the share of
// C(N, c) whose split a, c - a spreads at least as far, a^2 / n1 +
// (c - a)^2 / n2 compared exactly in integers, each term from lgammal.
inline long double two_groups_p_value(std::int64_t n1, std::int64_t n2, std::int64_t a1,
                                      std::int64_t a2) {
  const std::int64_t c = a1 + a2;
  auto spread = [&](std::int64_t a) { return a * a * n2 + (c - a) * (c - a) * n1; };
  auto log_choose = [](std::int64_t n, std::int64_t a) {
    return std::lgamma(static_cast<long double>(n) + 1) - std::lgamma(static_cast<long double>(a) + 1) -
           std::lgamma(static_cast<long double>(n - a) + 1);
  };
  const long double log_all = log_choose(n1 + n2, c);
  long double tail = 0;
  for (std::int64_t a = std::max<std::int64_t>(0, c - n2); a <= std::min(c, n1); ++a) {
    if (spread(a) >= spread(a1)) tail += std::exp(log_choose(n1, a) + log_choose(n2, c - a) - log_all);
  }
  return tail;
}

}  // namespace tarvik::testing
