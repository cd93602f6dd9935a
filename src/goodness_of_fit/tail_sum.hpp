// The p-value of an exact search, a sum of up to billions of small terms.
// With log_gamma it is summed plainly, in the searches' order, as the entries
// always have; with the saddle-point source the rounding of each addition is
// carried (Neumaier), since plain sums of 10^7 terms already drift by 1e-11.
#pragma once

#include <cmath>

namespace tarvik::gof {

class TailSum {
 public:
  explicit TailSum(bool carried) : carried_(carried) {}

  void add(double x) {
    if (!carried_) {
      sum_ += x;
      return;
    }
    const double next = sum_ + x;
    carry_ += std::fabs(sum_) >= std::fabs(x) ? (sum_ - next) + x : (x - next) + sum_;
    sum_ = next;
  }
  double value() const { return sum_ + carry_; }

 private:
  bool carried_;
  double sum_ = 0;
  double carry_ = 0;
};

}  // namespace tarvik::gof
