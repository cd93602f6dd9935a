// The daughters of a node: every column d with 0 <= d_i <= T_i that places
// the column total, one after the other.
#pragma once

#include <cstdint>
#include <span>

namespace tarvik::fexact {

// The state kept between the daughters of one node; rows count from 1.
struct DaughterCursor {
  std::int32_t top = 0;
  std::int32_t down = 0;
  std::int32_t up = 0;
};

// The first daughter: the total n placed greedily from the last (largest)
// row down. False when the open totals T cannot hold n.
bool first_daughter(std::span<const std::int32_t> T, std::int32_t n, std::span<std::int32_t> d,
                    DaughterCursor& cursor);

// Turns d into the next daughter of the same node; false when there is none.
bool next_daughter(std::span<const std::int32_t> T, std::span<std::int32_t> d, DaughterCursor& cursor);

}  // namespace tarvik::fexact
