// Turns a fuzzer's bytes into the arguments of an entry. Every value is drawn
// from a palette that mixes ordinary numbers with the ones hosts get wrong
// (NaN, infinities, negative and fractional counts, the ends of the 32-bit
// range), and every size is bounded so that one input runs in milliseconds.
// Running out of bytes yields zeros, so every input decodes.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "frame/counts.hpp"

namespace tarvik::fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return pos_ >= size_; }

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool flag() { return (byte() & 1) != 0; }

  // A whole number in [lo, hi].
  int in(int lo, int hi) {
    const unsigned span = static_cast<unsigned>(hi - lo) + 1;
    unsigned v = byte();
    if (span > 256) v = (v << 8) | byte();
    return lo + static_cast<int>(v % span);
  }

  // A count as a host might pass it: mostly a whole number in [0, hi], now
  // and then a hostile double.
  double count(int hi) {
    const std::uint8_t pick = byte();
    if (pick < 200) return in(0, hi);
    switch (pick % 14) {
      case 0: return std::numeric_limits<double>::quiet_NaN();
      case 1: return std::numeric_limits<double>::infinity();
      case 2: return -std::numeric_limits<double>::infinity();
      case 3: return -1;
      case 4: return -in(1, 1 << 15);
      case 5: return in(0, hi) + 0.75;        // truncates down
      case 6: return -0.5;                    // truncates to 0
      case 7: return 2147483647.0;
      case 8: return 2147483648.0;            // saturates
      case 9: return -2147483649.0;
      case 10: return 4294967296.0 + in(0, 3);
      case 11: return 1e300;
      case 12: return -0.0;
      default: return hi + in(1, 3);          // just past a bound
    }
  }

  // A data value: small whole numbers (many ties), reals, and now and then a
  // NaN, an infinity or an extreme magnitude.
  double value() {
    const std::uint8_t pick = byte();
    if (pick < 120) return pick % 8;
    if (pick < 230) return (static_cast<int>(byte()) - 128) / 7.0;
    switch (pick % 6) {
      case 0: return std::numeric_limits<double>::quiet_NaN();
      case 1: return std::numeric_limits<double>::infinity();
      case 2: return -std::numeric_limits<double>::infinity();
      case 3: return 1e308;
      case 4: return -1e-310;  // subnormal
      default: return 0.0;
    }
  }

  std::vector<double> values(std::size_t n) {
    std::vector<double> out(n);
    for (double& v : out) v = value();
    return out;
  }

  // A time limit: mostly a short one, sometimes none left at all. (A NaN
  // limit is never exceeded, so it would let a hostile count run for hours.)
  double time_limit() {
    switch (byte() % 8) {
      case 0: return -1;
      case 1: return 0;
      case 2: return 0.001;
      default: return 0.02;
    }
  }

  // A seed, including the hostile ones.
  double seed() { return flag() ? in(0, 1000) : count(1000); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Draw counts small enough to repeat a Monte Carlo call without a budget.
inline constexpr std::int32_t kRepeatDraws = 60;

// What the library makes of a count: truncated, saturated, NaN as 0.
inline std::int32_t as_count(double v) { return frame::to_count(v); }

// The number of elements an array must have for a count the entry will read
// from it: none for a count it refuses or treats as empty.
inline std::size_t extent(double v) {
  const std::int32_t n = as_count(v);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace tarvik::fuzz
