/*
 * Steps two uniform generators and scales their integers to doubles. The 64-bit one renews its
 * whole word array in a block and hands the words out one by one through a bit-mixing step; the
 * 32-bit one updates two words of a ring on each call. UniformSource chooses between them by the
 * flag it took when it was constructed.
 */
#include "kernel/generators.hpp"

#include <bit>

namespace tarvik::kernel {
namespace {

constexpr int kMiddle = 156;
constexpr std::uint64_t kMatrixA = 0xB5026F5AA96619E9ULL;
constexpr std::uint64_t kUpperMask = 0xFFFFFFFF80000000ULL;  // 33 most significant bits
constexpr std::uint64_t kLowerMask = 0x7FFFFFFFULL;          // 31 least significant bits
constexpr std::uint64_t kDefaultSeed = 5489;

// 2^-32, and the double just above 2^-53 (nearest to 1 / (2^53 - 1)).
constexpr double kWellScale = 2.3283064365386963e-10;
constexpr double kMtScale = std::bit_cast<double>(std::uint64_t{0x3CA0000000000001ULL});

// Joins the top 33 bits of one word to the low 31 of the next, shifts right by one, and folds in
// kMatrixA when the bit shifted out was 1.
constexpr std::uint64_t twist(std::uint64_t upper, std::uint64_t lower) {
  const std::uint64_t x = (upper & kUpperMask) | (lower & kLowerMask);
  return (x >> 1) ^ ((x & 1U) ? kMatrixA : 0U);
}

}  // namespace

void Mt19937_64::initialise(std::uint64_t seed) {
  word[0] = seed;
  for (int i = 1; i < kWords; ++i) {
    const std::uint64_t prev = word[i - 1];
    word[i] = 6364136223846793005ULL * (prev ^ (prev >> 62)) + static_cast<std::uint64_t>(i);
  }
  // Marks the block as used up, so the next call to next() regenerates before it reads a word.
  index = kWords;
}

void Mt19937_64::regenerate() {
  int i = 0;
  // The update is in place and must run upwards: this loop reads words kMiddle ahead that are
  // still old, while the next one wraps round to words already renewed (i = 156 reads word[0]).
  for (; i < kWords - kMiddle; ++i) word[i] = word[i + kMiddle] ^ twist(word[i], word[i + 1]);
  for (; i < kWords - 1; ++i) word[i] = word[i + kMiddle - kWords] ^ twist(word[i], word[i + 1]);
  word[kWords - 1] = word[kMiddle - 1] ^ twist(word[kWords - 1], word[0]);
  index = 0;
}

std::uint64_t Mt19937_64::next() {
  if (index >= kWords) {
    // kNeverSeeded is kWords + 1, so an unseeded state passes the outer test too and is seeded
    // before its first block.
    if (index == kNeverSeeded) initialise(kDefaultSeed);
    regenerate();
  }
  std::uint64_t x = word[index++];
  x ^= (x >> 29) & 0x5555555555555555ULL;
  x ^= (x << 17) & 0x71D67FFFEDA60000ULL;
  x ^= (x << 37) & 0xFFF7EEE000000000ULL;
  x ^= x >> 43;
  return x;
}

std::uint32_t Well1024a::next() {
  auto at = [this](std::uint32_t offset) -> std::uint32_t& { return v[(index + offset) & 31U]; };
  const std::uint32_t z0 = at(31);
  const std::uint32_t m1 = at(3);
  const std::uint32_t m2 = at(24);
  const std::uint32_t m3 = at(10);
  const std::uint32_t z1 = at(0) ^ m1 ^ (m1 >> 8);
  const std::uint32_t z2 = m2 ^ (m2 << 19) ^ m3 ^ (m3 << 14);
  at(0) = z1 ^ z2;
  // The slot just behind index takes the new output, then index steps back onto it. All inputs
  // were read into locals before either slot was overwritten.
  at(31) = z0 ^ (z0 << 11) ^ z1 ^ (z1 << 7) ^ z2 ^ (z2 << 13);
  index = (index + 31U) & 31U;
  return v[index];
}

void seed_generators(Generators& g, std::int32_t s) {
  g.well.v[0] = static_cast<std::uint32_t>(s);
  g.well.index = 0;
  // Widening through the signed type makes s = -1 seed with 2^64 - 1, not 2^32 - 1.
  g.mt.initialise(static_cast<std::uint64_t>(static_cast<std::int64_t>(s)));
}

double UniformSource::operator()() {
  if (well_) return static_cast<double>(g_.well.next()) * kWellScale;
  // Keeps the top 53 bits, which a double holds exactly. The largest, 2^53 - 1, times kMtScale
  // rounds to exactly 1, whereas the 32-bit path stops at 1 - 2^-32.
  return static_cast<double>(g_.mt.next() >> 11) * kMtScale;
}

}  // namespace tarvik::kernel
