/*
 * Radix-sorts doubles recoded as unsigned integers whose order matches theirs. Keys and order move
 * together through the passes, and the values are rebuilt from the keys at the end, so order must
 * come in with one entry per value.
 */
#include "fisher_exact/sort_lengths.hpp"

#include <algorithm>
#include <cstring>

namespace tarvik::fexact {

void sort_lengths(std::vector<double>& values, std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& spare,
                  std::vector<std::size_t>& order) {
  const std::size_t n = values.size();
  keys.resize(n);
  spare.resize(n);
  std::vector<std::size_t> moved(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t bits;
    std::memcpy(&bits, &values[i], sizeof bits);
    // Order-preserving: negatives reversed, positives above them.
    keys[i] = (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
  }
  constexpr int kBits = 11;
  constexpr std::size_t kDigits = std::size_t{1} << kBits;
  std::vector<std::size_t> count(kDigits);
  for (int shift = 0; shift < 64; shift += kBits) {
    std::fill(count.begin(), count.end(), 0);
    for (std::uint64_t k : keys) ++count[(k >> shift) & (kDigits - 1)];
    if (count[(keys[0] >> shift) & (kDigits - 1)] == n) continue;
    std::size_t at = 0;
    // Counts become start positions: 2, 0, 3 turn into 0, 2, 2.
    for (std::size_t& c : count) {
      const std::size_t here = c;
      c = at;
      at += here;
    }
    // Going forward keeps keys with equal digits in their earlier order; otherwise this pass would
    // undo the sorting by lower digits.
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t to = count[(keys[i] >> shift) & (kDigits - 1)]++;
      spare[to] = keys[i];
      moved[to] = order[i];
    }
    keys.swap(spare);
    order.swap(moved);
  }
  // A set top bit now marks a value that was not negative, the reverse of the sign bit.
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t k = keys[i];
    const std::uint64_t bits = (k >> 63) != 0 ? k & ~(std::uint64_t{1} << 63) : ~k;
    std::memcpy(&values[i], &bits, sizeof bits);
  }
}

}  // namespace tarvik::fexact
