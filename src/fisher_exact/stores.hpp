// Node keys, the two-half node and past-path stores, and the per-stage cache
// of path bounds, all living in the arrays of one work block.
#pragma once

#include <cstdint>
#include <limits>
#include <span>

#include "fisher_exact/workspace.hpp"

namespace tarvik::fexact {

inline constexpr double kTolerance = 3.45254e-7;
inline constexpr std::int32_t kEmptyKey = -9999;

// Whether every node key of these ascending row totals stays at most
// `limit`: the product of (R_i + 1) must not pass it.
bool node_keys_fit(std::span<const std::int32_t> rows,
                   std::int64_t limit = std::numeric_limits<std::int32_t>::max());

// How a store of the reference walk answered.
enum class Stored : std::uint8_t { yes, keys_full, paths_full };

class Stores {
 public:
  explicit Stores(Workspace& ws) : ws_(ws) {}

  // Empties both node-key halves and the bound cache.
  void clear();

  // key_radix from the ascending row totals; false when the largest key
  // would pass the largest 32-bit integer.
  bool build_radix(std::span<const std::int32_t> rows);
  std::int32_t encode(std::span<const std::int32_t> totals) const;
  void decode(std::int32_t key, std::span<std::int32_t> totals) const;

  // The root: slot 1 of the current half leads to entry 1 (length 0,
  // frequency 1, no successor).
  void set_up_root();

  // Hands out the next waiting node of the current half: its open totals and
  // slot. `last` is the position of the previous one. False when none is left.
  bool next_node(std::int32_t& last, std::span<std::int32_t> totals, std::int32_t& slot);

  // The bound-cache index of `key` (0-based), found or created; -1 when the
  // cache is full.
  std::int32_t bound_entry(std::int32_t key);

  // Adds a past path of length p and frequency q to the daughter `key` in the
  // next stage's halves. fresh says it is the daughter's first path from this
  // mother. A full half of node keys or of past paths stores nothing.
  Stored store_past_path(double p, std::int32_t key, double q, bool fresh);

  // The halves swap roles; the next-stage counter and the bound cache restart.
  void end_stage();

  // Past paths of the current half, entries numbered from 1.
  std::int32_t first_path(std::int32_t slot) const { return key_half(current_, ws_.node_chain)[slot - 1]; }
  double path_length(std::int32_t entry) const { return stp_half(current_, ws_.past_len)[entry - 1]; }
  double path_frequency(std::int32_t entry) const {
    return ws_.past_freq[static_cast<std::size_t>(current_)][static_cast<std::size_t>(entry - 1)];
  }
  std::int32_t next_path(std::int32_t entry) const { return stp_half(current_, ws_.past_next)[entry - 1]; }

 private:
  template <class T>
  std::span<T> key_half(int half, std::span<T> a) const {
    return a.subspan(static_cast<std::size_t>(half) * static_cast<std::size_t>(ws_.ldkey),
                     static_cast<std::size_t>(ws_.ldkey));
  }
  template <class T>
  std::span<T> stp_half(int half, std::span<T> a) const {
    return a.subspan(static_cast<std::size_t>(half) * static_cast<std::size_t>(ws_.ldstp),
                     static_cast<std::size_t>(ws_.ldstp));
  }
  bool new_entry();

  Workspace& ws_;
  int current_ = 0;           // half of the current stage; the other is written
  std::int32_t counter_ = 0;  // entries used in the half being written
  std::int32_t remembered_ = 0;  // slot of the daughter of the last fresh store
};

}  // namespace tarvik::fexact
