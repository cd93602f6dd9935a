// The family's small integer sort (ascending, in place).
#pragma once

#include <cstdint>
#include <span>

namespace tarvik::fexact {

// Quicksort with the first element of each segment as pivot. The pending
// segments are bounded (the larger part waits, the smaller is sorted first);
// a list long enough to need more has that segment sorted whole.
void sort_ints(std::span<std::int32_t> values);

}  // namespace tarvik::fexact
