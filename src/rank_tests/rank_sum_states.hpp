// One layer of the rank-sum searches of the Kruskal-Wallis and Friedman
// tests: states keyed by a fixed number of 32-bit words, each carrying the
// count of arrangements it stands for. States reached twice are merged by
// hashing. Every growth of the storage is weighed against a byte limit before
// it is allocated, so a search can give up cleanly instead of exhausting
// memory.
//
// A layer soon outgrows the processor's caches, so a state's count and key
// lie side by side in the order the states were made (a walk over them reads
// memory in order), and an addition can be made some calls after it is asked
// for (add_soon) while the slot its key hashes to is fetched.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/budget.hpp"

namespace tarvik::rank_tests {

class StateLayer {
 public:
  explicit StateLayer(std::size_t width) : width_(width), stride_(2 + width) {}

  // The counts are in units of 2^scale (see rescale()).
  std::int64_t scale = 0;

  // A budget whose clock is read while a large layer is rehashed; once it
  // has stopped, a growth gives up and the addition fails (budget.stopped()
  // tells this failure from the byte limit's).
  void watch(frame::Budget& budget) { budget_ = &budget; }

  // The states, in the order they were made.
  std::size_t size() const { return states_; }
  const std::uint32_t* key(std::size_t i) const { return entries_.data() + i * stride_ + 2; }
  double count(std::size_t i) const {
    double c;
    std::memcpy(&c, entries_.data() + i * stride_, sizeof c);
    return c;
  }

  // Bytes held now.
  std::uint64_t bytes() const {
    return entries_.capacity() * sizeof(std::uint32_t) + slots_.capacity() * sizeof(std::uint64_t) +
           ring_keys_.capacity() * sizeof(std::uint32_t);
  }

  // What the storage would have grown to when an addition was refused.
  std::uint64_t requested_bytes() const { return requested_; }

  // Forgets the states, keeping the storage for the next layer.
  void clear() {
    states_ = 0;
    head_ = pending_ = 0;
    fill_slots(slots_.size());
  }

  // Adds `weight` to the state with this key, making it if it is new. False
  // (nothing changed) when making it would need storage past `byte_limit`,
  // counting the old storage and the new while both are held.
  bool add(const std::uint32_t* key, double weight, std::uint64_t byte_limit) {
    return add(key, hash(key), weight, byte_limit);
  }

  // The same, made some calls later; flush() makes the additions still
  // pending. False as for add(), when the addition made now fails.
  bool add_soon(const std::uint32_t* key, double weight, std::uint64_t byte_limit) {
    if (pending_ == kPending && !add_oldest(byte_limit)) return false;
    if (ring_keys_.empty()) ring_keys_.resize(kPending * width_);
    const std::size_t at = (head_ + pending_) % kPending;
    std::uint32_t* to = ring_keys_.data() + at * width_;
    for (std::size_t i = 0; i < width_; ++i) to[i] = key[i];
    ring_hash_[at] = hash(key);
    ring_weight_[at] = weight;
    if (!slots_.empty()) __builtin_prefetch(&slots_[ring_hash_[at] & (slots_.size() - 1)]);
    ++pending_;
    return true;
  }

  bool flush(std::uint64_t byte_limit) {
    while (pending_ > 0) {
      if (!add_oldest(byte_limit)) return false;
    }
    return true;
  }

  // Counts of whole searches can pass the range of a double (1000! for 1000
  // groups of one): once the largest passes 2^900 every count is scaled by
  // 2^-600, and the scale goes up by 600. Scaling by a power of two is exact,
  // so shares of the total keep their value (a count driven below the range
  // of a double is negligible beside the largest, and is lost).
  void rescale() {
    double largest = 0;
    for (std::size_t i = 0; i < states_; ++i) largest = std::max(largest, count(i));
    tick(states_);
    if (!(largest > 0x1p900)) return;
    for (std::size_t i = 0; i < states_; ++i) {
      if ((i & (kChunk - 1)) == 0) tick(kChunk);
      const double c = std::ldexp(count(i), -600);
      std::memcpy(entries_.data() + i * stride_, &c, sizeof c);
    }
    scale += 600;
  }

 private:
  // A slot holds a state's index below the high 32 bits of its key's hash,
  // so most probes that miss are told without reading the state.
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  static constexpr std::uint64_t kTagMask = ~std::uint64_t{0} << 32;
  static constexpr std::size_t kMostStates = (std::size_t{1} << 31) - 1;
  static constexpr std::size_t kPending = 16;
  // Slots or states handled between two counts of steps on the budget.
  static constexpr std::size_t kChunk = std::size_t{1} << 16;

  void tick(std::size_t steps) {
    if (budget_) budget_->tick(steps);
  }

  // Sets the first n slots empty (the table holds n after), a chunk at a
  // time: a large table takes tens of milliseconds.
  void fill_slots(std::size_t n) {
    slots_.resize(n);
    for (std::size_t at = 0; at < n; at += kChunk) {
      std::fill(slots_.begin() + static_cast<std::ptrdiff_t>(at),
                slots_.begin() + static_cast<std::ptrdiff_t>(std::min(n, at + kChunk)), kEmpty);
      tick(kChunk);
    }
  }

  std::uint64_t hash(const std::uint32_t* key) const {
    std::uint64_t h = 0x243F6A8885A308D3ull;
    for (std::size_t i = 0; i < width_; ++i) {
      h = (h ^ key[i]) * 0x9E3779B97F4A7C15ull;
      h ^= h >> 29;
    }
    return h ^ (h >> 32);
  }

  bool add_oldest(std::uint64_t byte_limit) {
    const std::uint32_t* key = ring_keys_.data() + head_ * width_;
    if (!add(key, ring_hash_[head_], ring_weight_[head_], byte_limit)) return false;
    head_ = (head_ + 1) % kPending;
    --pending_;
    return true;
  }

  bool same(const std::uint32_t* a, const std::uint32_t* b) const {
    for (std::size_t i = 0; i < width_; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }

  bool add(const std::uint32_t* key, std::uint64_t h, double weight, std::uint64_t byte_limit) {
    if (states_ == capacity_ && !grow(byte_limit)) return false;
    const std::uint64_t tag = h & kTagMask;
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = static_cast<std::size_t>(h) & mask;
    for (;;) {
      const std::uint64_t entry = slots_[slot];
      if (entry == kEmpty) break;
      if ((entry & kTagMask) == tag) {
        std::uint32_t* at = entries_.data() + (entry & ~kTagMask) * stride_;
        if (same(key, at + 2)) {
          double c;
          std::memcpy(&c, at, sizeof c);
          c += weight;
          std::memcpy(at, &c, sizeof c);
          return true;
        }
      }
      slot = (slot + 1) & mask;
    }
    slots_[slot] = tag | states_;
    std::uint32_t* at = entries_.data() + states_ * stride_;
    std::memcpy(at, &weight, sizeof weight);
    for (std::size_t i = 0; i < width_; ++i) at[2 + i] = key[i];
    ++states_;
    return true;
  }

  // Doubles the room for states; the table of slots stays twice as large.
  bool grow(std::uint64_t byte_limit) {
    const std::size_t capacity = capacity_ == 0 ? 64 : 2 * capacity_;
    const std::uint64_t wanted = static_cast<std::uint64_t>(capacity) *
                                 (stride_ * sizeof(std::uint32_t) + 2 * sizeof(std::uint64_t));
    if (capacity > kMostStates || bytes() + wanted > byte_limit) {
      requested_ = bytes() + wanted;
      return false;
    }
    // Moved and extended a chunk at a time: the first touch of a few hundred
    // megabytes takes a tenth of a second.
    std::vector<std::uint32_t> grown;
    grown.reserve(capacity * stride_);
    const std::size_t chunk = kChunk * stride_;
    for (std::size_t at = 0; at < entries_.size(); at += chunk) {
      const auto from = entries_.begin() + static_cast<std::ptrdiff_t>(at);
      grown.insert(grown.end(), from,
                   from + static_cast<std::ptrdiff_t>(std::min(chunk, entries_.size() - at)));
      tick(kChunk);
    }
    while (grown.size() < capacity * stride_) {
      grown.resize(std::min(grown.size() + chunk, capacity * stride_));
      tick(kChunk);
    }
    entries_.swap(grown);
    grown = std::vector<std::uint32_t>();
    capacity_ = capacity;
    slots_.clear();
    slots_.shrink_to_fit();
    slots_.reserve(2 * capacity);
    fill_slots(2 * capacity);
    for (std::size_t i = 0; i < states_; ++i) {
      if (budget_ && budget_->tick()) return false;
      const std::uint64_t h = hash(key(i));
      std::size_t slot = static_cast<std::size_t>(h) & (slots_.size() - 1);
      while (slots_[slot] != kEmpty) slot = (slot + 1) & (slots_.size() - 1);
      slots_[slot] = (h & kTagMask) | i;
    }
    return true;
  }

  std::size_t width_;
  std::size_t stride_;  // words per state: its count, then its key
  std::size_t states_ = 0;
  std::size_t capacity_ = 0;
  std::vector<std::uint32_t> entries_;  // the states, in the order they were made
  std::vector<std::uint64_t> slots_;    // open addressing into the states

  // Additions waiting to be made: kPending keys, their hashes and weights.
  std::vector<std::uint32_t> ring_keys_;
  std::uint64_t ring_hash_[kPending] = {};
  double ring_weight_[kPending] = {};
  std::size_t head_ = 0, pending_ = 0;
  std::uint64_t requested_ = 0;
  frame::Budget* budget_ = nullptr;
};

// The bytes a search would have held with both its layers when one of them
// refused to grow.
inline std::uint64_t bytes_wanted(const StateLayer& current, const StateLayer& next) {
  return current.bytes() + current.requested_bytes() + next.requested_bytes();
}

}  // namespace tarvik::rank_tests
