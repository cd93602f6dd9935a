// Weights added over runs of points, read point by point. The merged-state
// search settles the last categories below a bucket this way: each subtree
// accepted whole, and each completed vector that reaches the observed
// statistic, adds its weight to the run of the bucket's states that arrive
// there. A tree of partial sums takes each run in O(log n) additions and no
// subtraction, so a small sum beside large ones keeps its relative
// precision.
#pragma once

#include <cstddef>
#include <vector>

namespace tarvik::gof {

class IntervalSums {
 public:
  void reset(std::size_t points) {
    n_ = points;
    tree_.assign(2 * points, 0.0);
  }
  // Adds w to the points first .. last - 1.
  void add(std::size_t first, std::size_t last, double w) {
    for (first += n_, last += n_; first < last; first /= 2, last /= 2) {
      if (first & 1) tree_[first++] += w;
      if (last & 1) tree_[--last] += w;
    }
  }
  double at(std::size_t point) const {
    double sum = 0;
    for (std::size_t q = point + n_; q > 0; q /= 2) sum += tree_[q];
    return sum;
  }

 private:
  std::size_t n_ = 0;
  std::vector<double> tree_;
};

}  // namespace tarvik::gof
