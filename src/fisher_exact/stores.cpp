/*
 * Keeps the nodes of two successive stages in hash tables, one half each, with a node's distinct
 * past path lengths in a binary tree. next_node takes nodes out of the current half while
 * store_past_path fills the other, and end_stage swaps them. A node's totals are packed into one
 * mixed-radix key, so build_radix must succeed before encode or decode is used. Node slots and
 * path entries count from 1, bound slots from 0.
 */
#include "fisher_exact/stores.hpp"

#include <algorithm>
#include <limits>


namespace tarvik::fexact {

namespace {
constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();
}

void Stores::clear() {
  std::fill(ws_.node_keys.begin(), ws_.node_keys.end(), kEmptyKey);
  std::fill(ws_.bound_keys.begin(), ws_.bound_keys.end(), kEmptyKey);
}

// The product of (total + 1) over the rows may reach limit but not pass it. Dividing first keeps
// the test from overflowing: rows 2, 3 need 3 x 4 = 12, so limit 12 passes and 11 fails.
bool node_keys_fit(std::span<const std::int32_t> rows, std::int64_t limit) {
  std::int64_t radix = 1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (std::int64_t{rows[i]} + 1 > limit / radix) return false;
    radix *= std::int64_t{rows[i]} + 1;
  }
  return true;
}

bool Stores::build_radix(std::span<const std::int32_t> rows) {
  if (!node_keys_fit(rows, kIntMax)) return false;
  std::int32_t radix = 1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Rows 2, 3, 4 get the weights 1, 3, 12.
    if (i > 0) radix *= rows[i - 1] + 1;
    ws_.key_radix[i] = radix;
  }
  return true;
}

std::int32_t Stores::encode(std::span<const std::int32_t> totals) const {
  // Below the product checked by build_radix, so it fits.
  std::int64_t key = 0;
  for (std::size_t i = 0; i < totals.size(); ++i) key += std::int64_t{totals[i]} * ws_.key_radix[i];
  return static_cast<std::int32_t>(key);
}

void Stores::decode(std::int32_t key, std::span<std::int32_t> totals) const {
  // The largest weight goes first, each remainder holding the lower totals: with weights 1, 3, 12,
  // key 41 gives 3, then 1, then 2.
  for (std::size_t i = totals.size(); i-- > 1;) {
    totals[i] = key / ws_.key_radix[i];
    key -= totals[i] * ws_.key_radix[i];
  }
  if (!totals.empty()) totals[0] = key;
}

// The root has one past path, of length 0 and frequency 1, in entry 1. counter_ stays 0 because it
// counts the entries of the next half.
void Stores::set_up_root() {
  current_ = 0;
  counter_ = 0;
  key_half(current_, ws_.node_chain)[0] = 1;
  stp_half(current_, ws_.past_len)[0] = 0.0;
  ws_.past_freq[static_cast<std::size_t>(current_)][0] = 1;
  stp_half(current_, ws_.past_next)[0] = -1;
}

bool Stores::next_node(std::int32_t& last, std::span<std::int32_t> totals, std::int32_t& slot) {
  const std::span<std::int32_t> keys = key_half(current_, ws_.node_keys);
  do {
    ++last;
  } while (last <= ws_.ldkey && keys[static_cast<std::size_t>(last - 1)] < 0);
  if (last > ws_.ldkey) return false;
  std::int32_t& key = keys[static_cast<std::size_t>(last - 1)];
  decode(key, totals);
  // Emptying slots during the walk leaves this half clear for refilling after the swap, provided
  // the walk reaches its end. It breaks no probe sequence, since store_past_path searches the
  // other half.
  key = kEmptyKey;
  slot = last;
  return true;
}

// Finds the key's slot or claims an empty one, probing onward from key % size and wrapping once;
// -1 means other keys fill the table.
std::int32_t Stores::bound_entry(std::int32_t key) {
  const std::int32_t size = 2 * ws_.ldkey;
  const std::int32_t start = key % size;  // 0-based
  for (std::int32_t s = start; s < size; ++s) {
    std::int32_t& k = ws_.bound_keys[static_cast<std::size_t>(s)];
    if (k == key) return s;
    if (k < 0) {
      k = key;
      ws_.bound_long[static_cast<std::size_t>(s)] = 1.0;
      ws_.bound_short[static_cast<std::size_t>(s)] = 1.0;
      return s;
    }
  }
  for (std::int32_t s = 0; s < start; ++s) {
    std::int32_t& k = ws_.bound_keys[static_cast<std::size_t>(s)];
    if (k == key) return s;
    if (k < 0) {
      k = key;
      ws_.bound_long[static_cast<std::size_t>(s)] = 1.0;
      return s;
    }
  }
  return -1;
}

bool Stores::new_entry() {
  ++counter_;
  return counter_ <= ws_.ldstp;
}

// Adds a path of length p and frequency q to a node of the next stage. Only a fresh call looks the
// key up; others ignore it and reuse remembered_, so a node's first call must be fresh.
Stored Stores::store_past_path(double p, std::int32_t key, double q, bool fresh) {
  const int next = 1 - current_;
  const std::span<std::int32_t> keys = key_half(next, ws_.node_keys);
  const std::span<std::int32_t> chain = key_half(next, ws_.node_chain);
  const std::span<double> len = stp_half(next, ws_.past_len);
  const std::span<double> freq = ws_.past_freq[static_cast<std::size_t>(next)];
  const std::span<std::int32_t> link = stp_half(next, ws_.past_next);
  const std::span<std::int32_t> lower = ws_.past_lower;
  const std::span<std::int32_t> higher = ws_.past_higher;
  auto at = [](auto span, std::int32_t one_based) -> auto& {
    return span[static_cast<std::size_t>(one_based - 1)];
  };

  if (fresh) {
    const std::int32_t start = key % ws_.ldkey + 1;
    std::int32_t found = 0;
    bool is_new = false;
    for (std::int32_t s = start; s <= ws_.ldkey && found == 0; ++s) {
      if (at(keys, s) == key) {
        found = s;
      } else if (at(keys, s) < 0) {
        found = s;
        is_new = true;
      }
    }
    for (std::int32_t s = 1; s < start && found == 0; ++s) {
      if (at(keys, s) == key) {
        found = s;
      } else if (at(keys, s) < 0) {
        found = s;
        is_new = true;
      }
    }
    if (found == 0) return Stored::keys_full;
    remembered_ = found;
    if (is_new) {
      ++counter_;
      at(keys, found) = key;
      at(chain, found) = counter_;
      if (counter_ > ws_.ldstp) return Stored::paths_full;
      at(link, counter_) = -1;
      at(lower, counter_) = -1;
      at(higher, counter_) = -1;
      at(len, counter_) = p;
      at(freq, counter_) = q;
      return Stored::yes;
    }
  }

  // An existing node: merge with a length within tol, or hang a new entry on
  // the tree under the last entry visited.
  std::int32_t entry = at(chain, remembered_);
  std::int32_t parent = entry;
  while (entry > 0) {
    parent = entry;
    const double l = at(len, entry);
    if (l < p - kTolerance) {
      entry = at(higher, entry);
    } else if (l > p + kTolerance) {
      entry = at(lower, entry);
    } else {
      // The stored length stays as it is; only the frequency grows.
      at(freq, entry) += q;
      return Stored::yes;
    }
  }
  if (!new_entry()) return Stored::paths_full;
  const std::int32_t added = counter_;
  if (at(len, parent) < p - kTolerance) {
    at(higher, parent) = added;
  } else {
    at(lower, parent) = added;
  }
  // link also threads the node's entries into a list. Inserting behind parent keeps the first
  // entry, which chain points to, in place.
  at(link, added) = at(link, parent);
  at(link, parent) = added;
  at(len, added) = p;
  at(freq, added) = q;
  at(higher, added) = -1;
  at(lower, added) = -1;
  return Stored::yes;
}

void Stores::end_stage() {
  current_ = 1 - current_;
  counter_ = 0;
  // Bounds are found by key alone, so one left from the finished stage would be taken for the same
  // key in the next.
  std::fill(ws_.bound_keys.begin(), ws_.bound_keys.end(), kEmptyKey);
}

}  // namespace tarvik::fexact
