// Independent oracles of the Kruskal-Wallis and Friedman tests: the
// statistics from their textbook definitions, each rank counted value
// against value, and the p-values from every arrangement, one by one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

#include "rank_tests/kw_friedman_outcome.hpp"

namespace tarvik::testing {

namespace kw_oracle {

// H straight from its definition with ties: (N - 1) times the between-group
// sum of squares of the ranks over their total sum of squares, the ranks
// counted value against value. Groups are given as a label per value.
class Oracle {
 public:
  explicit Oracle(const std::vector<double>& values) : ranks_(values.size()) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      double less = 0, equal = 0;
      for (double y : values) {
        less += y < values[i];
        equal += y == values[i];
      }
      ranks_[i] = less + (equal + 1) / 2;
    }
  }

  double h(const std::vector<int>& labels, std::size_t groups) const {
    const double n = static_cast<double>(ranks_.size());
    const double mean = (n + 1) / 2;
    std::vector<double> sum(groups, 0), count(groups, 0);
    double total = 0;
    for (std::size_t i = 0; i < ranks_.size(); ++i) {
      sum[static_cast<std::size_t>(labels[i])] += ranks_[i];
      count[static_cast<std::size_t>(labels[i])] += 1;
      total += (ranks_[i] - mean) * (ranks_[i] - mean);
    }
    double between = 0;
    for (std::size_t g = 0; g < groups; ++g) {
      if (count[g] > 0) between += count[g] * (sum[g] / count[g] - mean) * (sum[g] / count[g] - mean);
    }
    return total == 0 ? 0 : (n - 1) * between / total;
  }

 private:
  std::vector<double> ranks_;
};

// The label of each value when the data stand group after group.
inline std::vector<int> labels_of(const std::vector<int>& sizes) {
  std::vector<int> labels;
  for (std::size_t g = 0; g < sizes.size(); ++g) labels.insert(labels.end(), static_cast<std::size_t>(sizes[g]), static_cast<int>(g));
  return labels;
}

struct Exact {
  double p = 0, h = 0, assignments = 0;
};

// Every assignment: every distinct arrangement of the labels.
inline Exact enumerate(const std::vector<double>& values, const std::vector<int>& sizes) {
  const Oracle oracle(values);
  std::vector<int> labels = labels_of(sizes);
  Exact e;
  e.h = oracle.h(labels, sizes.size());
  std::sort(labels.begin(), labels.end());
  double extreme = 0;
  do {
    e.assignments += 1;
    if (oracle.h(labels, sizes.size()) >= e.h - kTolerance) extreme += 1;
  } while (std::next_permutation(labels.begin(), labels.end()));
  e.p = extreme / e.assignments;
  return e;
}

}  // namespace kw_oracle

namespace friedman_oracle {

using Blocks = std::vector<std::vector<double>>;

// S from the textbook forms, each block ranked value against value:
// 12 / (b k (k + 1)) sum R_i^2 - 3 b (k + 1) without ties, and with ties
// (k - 1) sum (R_i - b (k + 1) / 2)^2 over the ranks' sum of squares less its
// value for untied blocks; 0 when no block holds two different values.
inline double oracle_s(const Blocks& blocks) {
  const double b = static_cast<double>(blocks.size());
  const std::size_t width = blocks.empty() ? 0 : blocks[0].size();
  const double k = static_cast<double>(width);
  std::vector<double> column(width, 0);
  double squares = 0;
  bool ties = false, any_spread = false;
  for (const auto& block : blocks) {
    for (std::size_t i = 0; i < width; ++i) {
      double less = 0, equal = 0;
      for (double y : block) {
        less += y < block[i];
        equal += y == block[i];
      }
      ties = ties || equal > 1;
      any_spread = any_spread || equal < k;
      const double rank = less + (equal + 1) / 2;
      column[i] += rank;
      squares += rank * rank;
    }
  }
  if (!any_spread) return 0;
  if (!ties) {
    double sum = 0;
    for (double r : column) sum += r * r;
    return 12 / (b * k * (k + 1)) * sum - 3 * b * (k + 1);
  }
  double d = 0;
  for (double r : column) d += (r - b * (k + 1) / 2) * (r - b * (k + 1) / 2);
  return (k - 1) * d / (squares - b * k * (k + 1) * (k + 1) / 4);
}

inline std::vector<std::vector<int>> all_permutations(std::size_t k) {
  std::vector<int> p(k);
  std::iota(p.begin(), p.end(), 0);
  std::vector<std::vector<int>> out;
  do out.push_back(p);
  while (std::next_permutation(p.begin(), p.end()));
  return out;
}

struct Exact {
  double p = 0, s = 0, combinations = 0;
};

// Every within-block rearrangement of every block, by an odometer.
inline Exact enumerate(const Blocks& blocks) {
  Exact e;
  e.s = oracle_s(blocks);
  const std::size_t width = blocks.empty() ? 0 : blocks[0].size();
  const auto perms = all_permutations(width);
  std::vector<std::size_t> digit(blocks.size(), 0);
  Blocks arranged = blocks;
  double extreme = 0;
  for (;;) {
    for (std::size_t j = 0; j < blocks.size(); ++j) {
      for (std::size_t i = 0; i < width; ++i) {
        arranged[j][i] = blocks[j][static_cast<std::size_t>(perms[digit[j]][i])];
      }
    }
    e.combinations += 1;
    if (oracle_s(arranged) >= e.s - kTolerance) extreme += 1;
    std::size_t j = 0;
    while (j < digit.size() && ++digit[j] == perms.size()) digit[j++] = 0;
    if (j == digit.size()) break;
  }
  e.p = extreme / e.combinations;
  return e;
}

}  // namespace friedman_oracle

}  // namespace tarvik::testing
