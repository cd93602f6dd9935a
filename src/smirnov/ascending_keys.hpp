// Samples sorted as 64-bit keys: the order of the keys is the order of the
// values and equal keys are equal values, so that a merge of two samples
// compares integers. A large sample is sorted digit by digit, in a time
// that grows with its size alone, where the compares of a comparison sort
// follow no pattern in random data and cost the most once the sample
// outgrows the first-level cache.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace tarvik::smirnov {

// The key of a finite value; -0 and +0 have one key.
inline std::uint64_t ascending_key(double value) {
  value += 0.0;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  // Negative values reversed, all below the positive ones.
  const std::uint64_t sign = bits >> 63;
  return bits ^ ((0 - sign) | (std::uint64_t{1} << 63));
}

// From this many values on, a sample is sorted by its digits.
inline constexpr std::size_t kDigitSortFrom = 2048;

// keys[k] for the values in ascending order. scratch: values.size() keys
// when that is at least kDigitSortFrom, else unused.
void ascending_keys(std::span<const double> values, std::uint64_t* keys, std::uint64_t* scratch);

}  // namespace tarvik::smirnov
