// P(D < d) from exact path counts: the monotone lattice paths from (0, 0) to
// (s, l) whose every point has |i l - j s| <= K, counted row by row in
// fixed-width unsigned integers, over C(s + l, s) from its product formula.
// Independent of the library's arithmetic; for sizes up to a few thousand.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tarvik::testing {

// Unsigned integers of a fixed number of 32-bit words, least significant first.
class WideCounts {
 public:
  WideCounts(std::size_t count, std::size_t words) : words_(words), data_(count * words, 0) {}

  std::uint32_t* at(std::size_t index) { return data_.data() + index * words_; }
  std::size_t words() const { return words_; }

  void add_into(std::size_t target, std::size_t source) {
    std::uint32_t* to = at(target);
    const std::uint32_t* from = at(source);
    std::uint64_t carry = 0;
    for (std::size_t w = 0; w < words_; ++w) {
      const std::uint64_t sum = std::uint64_t{to[w]} + from[w] + carry;
      to[w] = static_cast<std::uint32_t>(sum);
      carry = sum >> 32;
    }
  }
  void clear(std::size_t index) { std::fill(at(index), at(index) + words_, 0U); }

 private:
  std::size_t words_;
  std::vector<std::uint32_t> data_;
};

// value = mantissa * 2^exponent with the mantissa in [0.5, 1).
inline long double wide_to_long_double(const std::uint32_t* number, std::size_t words,
                                       int& exponent) {
  std::size_t top = words;
  while (top > 0 && number[top - 1] == 0) --top;
  if (top == 0) {
    exponent = 0;
    return 0;
  }
  long double value = 0;
  const std::size_t low = top >= 3 ? top - 3 : 0;  // 96 bits are plenty
  for (std::size_t w = top; w-- > low;) value = value * 4294967296.0L + number[w];
  int scale = 0;
  const long double mantissa = std::frexp(value, &scale);
  exponent = scale + static_cast<int>(32 * low);
  return mantissa;
}

inline long double exact_smirnov_below(std::int64_t limit, std::int64_t m, std::int64_t n) {
  const std::int64_t s = std::min(m, n), l = std::max(m, n);
  // C(s + l, s) < 2^(s + l): one more word than that needs.
  const std::size_t words = static_cast<std::size_t>((s + l) / 32 + 2);
  // Row i of the path counts, j = 0..l, updated in place; slot l + 1 holds
  // the total.
  WideCounts row(static_cast<std::size_t>(l) + 2, words);
  auto admissible = [&](std::int64_t i, std::int64_t j) {
    const std::int64_t gap = i * l - j * s;
    return (gap < 0 ? -gap : gap) <= limit;
  };
  for (std::int64_t i = 0; i <= s; ++i) {
    for (std::int64_t j = 0; j <= l; ++j) {
      const auto at = static_cast<std::size_t>(j);
      if (!admissible(i, j)) {
        row.clear(at);
        continue;
      }
      if (i == 0 && j == 0) {
        row.at(0)[0] = 1;
        continue;
      }
      // row[j] still holds (i - 1, j); add (i, j - 1).
      if (i == 0) row.clear(at);
      if (j > 0) row.add_into(at, at - 1);
    }
  }
  // C(s + l, s) = prod_{k=1..s} (l + k) / k, each partial product whole.
  const std::size_t total = static_cast<std::size_t>(l) + 1;
  std::uint32_t* binomial = row.at(total);
  std::fill(binomial, binomial + words, 0U);
  binomial[0] = 1;
  for (std::int64_t k = 1; k <= s; ++k) {
    std::uint64_t carry = 0;
    for (std::size_t w = 0; w < words; ++w) {
      const std::uint64_t product = std::uint64_t{binomial[w]} * static_cast<std::uint64_t>(l + k) + carry;
      binomial[w] = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    std::uint64_t remainder = 0;
    for (std::size_t w = words; w-- > 0;) {
      const std::uint64_t part = (remainder << 32) | binomial[w];
      binomial[w] = static_cast<std::uint32_t>(part / static_cast<std::uint64_t>(k));
      remainder = part % static_cast<std::uint64_t>(k);
    }
  }
  int e_paths = 0, e_all = 0;
  const long double paths = wide_to_long_double(row.at(static_cast<std::size_t>(l)), words, e_paths);
  const long double all = wide_to_long_double(binomial, words, e_all);
  return std::ldexp(paths / all, e_paths - e_all);
}

// K for a d as the library forms it: floor(s d l - 1e-7).
inline std::int64_t smirnov_limit(double d, std::int64_t m, std::int64_t n) {
  const double s = static_cast<double>(std::min(m, n)), l = static_cast<double>(std::max(m, n));
  return static_cast<std::int64_t>(std::floor(s * d * l - 1e-7));
}

}  // namespace tarvik::testing
