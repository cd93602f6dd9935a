/*
 * Turns doubles into integer keys and leaves them ascending in the caller's array, by std::sort
 * for small inputs and otherwise by byte-wise counting passes that alternate between that array
 * and scratch.
 */
#include "smirnov/ascending_keys.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace tarvik::smirnov {
namespace {

constexpr int kDigits = 8;  // of 8 bits
constexpr std::size_t kBuckets = 256;

// Least significant digit first, each pass stable; a digit that all keys
// share is passed over.
void sort_by_digits(std::uint64_t* keys, std::uint64_t* scratch, std::size_t n) {
  // A bit of varying is set where keys differ: keys 4 and 5 give every 4, some 5, varying 1.
  std::uint64_t every = ~std::uint64_t{0}, some = 0;
  for (std::size_t i = 0; i < n; ++i) {
    every &= keys[i];
    some |= keys[i];
  }
  const std::uint64_t varying = every ^ some;
  std::array<std::array<std::uint32_t, kBuckets>, kDigits> count{};
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t key = keys[i];
    for (int d = 0; d < kDigits; ++d) ++count[d][(key >> (8 * d)) & 0xFF];
  }
  std::uint64_t* from = keys;
  std::uint64_t* to = scratch;
  for (int d = 0; d < kDigits; ++d) {
    if (((varying >> (8 * d)) & 0xFF) == 0) continue;
    std::array<std::uint32_t, kBuckets>& at = count[d];
    std::uint32_t sum = 0;
    // Counts become each bucket's first output position: 2, 0, 3 turn into 0, 2, 2.
    for (std::uint32_t& c : at) sum += std::exchange(c, sum);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t key = from[i];
      to[at[(key >> (8 * d)) & 0xFF]++] = key;
    }
    std::swap(from, to);
  }
  // After an odd number of passes the sorted keys lie in scratch.
  if (from != keys) std::copy(from, from + n, keys);
}

}  // namespace

void ascending_keys(std::span<const double> values, std::uint64_t* keys, std::uint64_t* scratch) {
  const std::size_t n = values.size();
  for (std::size_t i = 0; i < n; ++i) keys[i] = ascending_key(values[i]);
  if (n >= kDigitSortFrom) {
    sort_by_digits(keys, scratch, n);
  } else {
    std::sort(keys, keys + n);
  }
}

}  // namespace tarvik::smirnov
