// Brute-force p-values of the median test: every way of assigning the
// observations to the group slots, counted with exact integer arithmetic.
#pragma once

#include <algorithm>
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

}  // namespace tarvik::testing
