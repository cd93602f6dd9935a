// One layer of the rank-sum searches of the Kruskal-Wallis and Friedman
// tests: states keyed by a fixed number of 32-bit words, each carrying the
// count of arrangements it stands for. States reached twice are merged by
// hashing. Every growth of the storage is weighed against a byte limit before
// it is allocated, so a search can give up cleanly instead of exhausting
// memory.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tarvik::rank_tests {

class StateLayer {
 public:
  explicit StateLayer(std::size_t width) : width_(width) {}

  std::size_t size() const { return counts_.size(); }
  const std::uint32_t* key(std::size_t i) const { return keys_.data() + i * width_; }
  double count(std::size_t i) const { return counts_[i]; }

  // Bytes held now.
  std::uint64_t bytes() const {
    return keys_.capacity() * sizeof(std::uint32_t) + counts_.capacity() * sizeof(double) +
           slots_.capacity() * sizeof(std::uint64_t);
  }

  // Forgets the states, keeping the storage for the next layer.
  void clear() {
    keys_.clear();
    counts_.clear();
    std::fill(slots_.begin(), slots_.end(), kEmpty);
  }

  // Adds `weight` to the state with this key, making it if it is new. False
  // (nothing changed) when making it would need storage past `byte_limit`,
  // counting the old storage and the new while both are held.
  bool add(const std::uint32_t* key, double weight, std::uint64_t byte_limit) {
    if (slots_.empty() && !grow(byte_limit)) return false;
    const std::uint64_t h = hash(key);
    const std::uint64_t tag = h & kTagMask;
    std::size_t slot = static_cast<std::size_t>(h) & (slots_.size() - 1);
    for (;;) {
      const std::uint64_t entry = slots_[slot];
      if (entry == kEmpty) break;
      if ((entry & kTagMask) == tag) {
        const auto index = static_cast<std::size_t>(entry & ~kTagMask);
        if (same(key, this->key(index))) {
          counts_[index] += weight;
          return true;
        }
      }
      slot = (slot + 1) & (slots_.size() - 1);
    }
    if (counts_.size() == capacity_) {
      if (!grow(byte_limit)) return false;
      return add(key, weight, byte_limit);
    }
    slots_[slot] = tag | counts_.size();
    keys_.insert(keys_.end(), key, key + width_);
    counts_.push_back(weight);
    return true;
  }

  // Counts of whole searches can pass the range of a double (1000! for 1000
  // groups of one): once the largest passes 2^900 every count is scaled by
  // 2^-600. Scaling by a power of two is exact, so shares of the total keep
  // their value.
  void rescale() {
    double largest = 0;
    for (double c : counts_) largest = std::max(largest, c);
    if (!(largest > 0x1p900)) return;
    for (double& c : counts_) c = std::ldexp(c, -600);
  }

 private:
  // A slot holds a state's index below the high 32 bits of its key's hash,
  // so most probes that miss are told without comparing keys.
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  static constexpr std::uint64_t kTagMask = ~std::uint64_t{0} << 32;
  static constexpr std::size_t kMostStates = (std::size_t{1} << 31) - 1;

  std::uint64_t hash(const std::uint32_t* key) const {
    std::uint64_t h = 0x243F6A8885A308D3ull;
    for (std::size_t i = 0; i < width_; ++i) {
      h = (h ^ key[i]) * 0x9E3779B97F4A7C15ull;
      h ^= h >> 29;
    }
    return h ^ (h >> 32);
  }

  bool same(const std::uint32_t* a, const std::uint32_t* b) const {
    for (std::size_t i = 0; i < width_; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }

  // Doubles the room for states (the table of slots stays twice as large).
  bool grow(std::uint64_t byte_limit) {
    const std::size_t capacity = capacity_ == 0 ? 64 : 2 * capacity_;
    const std::uint64_t state_bytes = width_ * sizeof(std::uint32_t) + sizeof(double);
    const std::uint64_t wanted = capacity * state_bytes + 2 * capacity * sizeof(std::uint64_t);
    if (capacity > kMostStates || bytes() + wanted > byte_limit) return false;
    keys_.reserve(capacity * width_);
    counts_.reserve(capacity);
    capacity_ = capacity;
    slots_.assign(2 * capacity, kEmpty);
    for (std::size_t i = 0; i < counts_.size(); ++i) {
      const std::uint64_t h = hash(key(i));
      std::size_t slot = static_cast<std::size_t>(h) & (slots_.size() - 1);
      while (slots_[slot] != kEmpty) slot = (slot + 1) & (slots_.size() - 1);
      slots_[slot] = (h & kTagMask) | i;
    }
    return true;
  }

  std::size_t width_;
  std::size_t capacity_ = 0;
  std::vector<std::uint32_t> keys_;   // width_ words per state
  std::vector<double> counts_;        // arrangements per state
  std::vector<std::uint64_t> slots_;  // open addressing into the states
};

}  // namespace tarvik::rank_tests
