// Sorting the completion lengths of a node, which come by the thousand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvik::fexact {

// Sorts doubles ascending by their bit patterns, 11 bits a pass from the
// lowest, skipping the passes in which every value has the same digit (the
// lengths of one node lie close together, so their high bits mostly agree).
// order moves along with the values; keys and spare are working storage.
void sort_lengths(std::vector<double>& values, std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& spare,
                  std::vector<std::size_t>& order);

}  // namespace tarvik::fexact
