/*
 * Lists every way to split n units over the rows with no row above its total in T. first_daughter
 * fills from the last row down, and next_daughter moves units towards lower rows, relying on d and
 * the cursor being left untouched between calls.
 */
#include "fisher_exact/next_daughter.hpp"

#include <algorithm>

namespace tarvik::fexact {

bool first_daughter(std::span<const std::int32_t> T, std::int32_t n, std::span<std::int32_t> d,
                    DaughterCursor& cursor) {
  const auto r = static_cast<std::int32_t>(T.size());
  auto at = [&](std::int32_t i) -> std::int32_t& { return d[static_cast<std::size_t>(i - 1)]; };
  std::fill(d.begin(), d.end(), 0);
  std::int32_t left = n;
  std::int32_t top = r;
  std::int32_t row = r;
  for (; row >= 1; --row) {
    // T = (1, 2, 3) and n = 4 give d = (0, 1, 3). If n exceeds the sum of T, units are left over
    // and the result is false.
    at(row) = std::min(left, T[static_cast<std::size_t>(row - 1)]);
    left -= at(row);
    if (top >= 1 && at(top) == 0) --top;
    if (left == 0 || row == 1) break;
  }
  cursor = {top, std::max(row, 1), 0};
  return left == 0;
}

bool next_daughter(std::span<const std::int32_t> T, std::span<std::int32_t> d, DaughterCursor& cursor) {
  const auto r = static_cast<std::int32_t>(T.size());
  auto D = [&](std::int32_t i) -> std::int32_t& { return d[static_cast<std::size_t>(i - 1)]; };
  auto cap = [&](std::int32_t i) { return T[static_cast<std::size_t>(i - 1)]; };
  std::int32_t& down = cursor.down;
  std::int32_t& up = cursor.up;
  const std::int32_t top = cursor.top;

  if (up == 0) {
    up = 1;
    while (up <= r && D(up) == cap(up)) ++up;
  }
  // Move one unit from row down to the highest lower row with room.
  if (D(down) > 0 && down > up) {
    --D(down);
    do {
      --down;
    } while (down > 1 && cap(down) == 0);
    // The search ends at row up at the latest, which still has room whenever down was above it.
    std::int32_t m = down;
    while (D(m) >= cap(m)) --m;
    ++D(m);
    if (m == up && D(m) == cap(m)) up = down;
    return true;
  }
  // Otherwise take one unit from the lowest higher row that can give one and
  // refill the rows below it greedily.
  for (;;) {
    // From (1, 0, 3) with T = (1, 2, 3), row 3 gives one unit; the pool of 2 goes to row 2, making
    // (0, 2, 2).
    std::int32_t j = down + 1;
    while (j <= top && D(j) <= 0) ++j;
    if (j > top) return false;
    std::int32_t pool = 1;
    for (std::int32_t i = 1; i <= down; ++i) {
      pool += D(i);
      D(i) = 0;
    }
    down = j;
    for (std::int32_t i = j - 1; i >= 1; --i) {
      D(i) = std::min(pool, cap(i));
      pool -= D(i);
      down = i;
      if (pool == 0) break;
    }
    // The rows below j cannot hold the pool, so a higher row must give. D(j) is not yet reduced,
    // so the next round collects the right total. After a false return here d is no longer a valid
    // split.
    if (pool > 0) {
      if (j == top) return false;
      down = j;
      continue;
    }
    --D(j);
    up = 1;
    while (up <= down && D(up) >= cap(up)) ++up;
    return true;
  }
}

}  // namespace tarvik::fexact
