// The family's small integer sort (ascending, in place).
#pragma once

#include <cstdint>
#include <span>

namespace tarvik::fexact {

// Quicksort with the first element of each segment as pivot. The pending
// segments are bounded (the larger part waits, the smaller is sorted first),
// so a list long enough to need more leaves a segment unsorted and prints
// "This should never occur.".
void sort_ints(std::span<std::int32_t> values);

}  // namespace tarvik::fexact
