// What the walks over the diagonals of a lattice band use: the band's
// bounds stepped from one diagonal to the next without a division (the
// legacy walk), and the two-lane vectors a diagonal is computed in.
#pragma once

#include <cstdint>
#include <cstring>

namespace tarvik::smirnov {

// floor(x / divisor) of an x that grows by `step` (< divisor) at a time.
class SteppedQuotient {
 public:
  SteppedQuotient(std::int64_t x, std::int64_t divisor, std::int64_t step)
      : divisor_(divisor), step_(step), quotient_(x / divisor), remainder_(x % divisor) {
    if (remainder_ < 0) {
      remainder_ += divisor;
      --quotient_;
    }
  }
  std::int64_t value() const { return quotient_; }
  void advance() {
    remainder_ += step_;
    if (remainder_ >= divisor_) {
      remainder_ -= divisor_;
      ++quotient_;
    }
  }

 private:
  std::int64_t divisor_, step_, quotient_, remainder_;
};

// Two lanes of doubles, the vector unit every x86-64 has; the compiler uses
// it also at -O2, where it does not vectorise loops itself.
typedef double Lanes __attribute__((vector_size(2 * sizeof(double))));

inline Lanes load(const double* from) {
  Lanes lanes;
  std::memcpy(&lanes, from, sizeof lanes);
  return lanes;
}

}  // namespace tarvik::smirnov
