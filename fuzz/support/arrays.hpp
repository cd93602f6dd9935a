// Input arrays sized as the entry will read them, and a caller's record with
// guard cells.
#pragma once

#include <cstddef>
#include <vector>

#include "support/checks.hpp"
#include "support/input.hpp"

namespace tarvik::fuzz {

// An input array never empty, so its address is a real one even when the
// entry is told it has no elements.
inline std::vector<double> sized(std::vector<double> v) {
  if (v.empty()) v.push_back(0);
  return v;
}

// A time budget record of `n` doubles (2, or more for the entries that read
// further slots) with its limit drawn from the input.
inline Out budget(Input& in, std::size_t n = 2) {
  Out b(n);
  for (std::size_t i = 0; i < n; ++i) b.data()[i] = 0;
  b.data()[0] = in.time_limit();
  return b;
}

// A budget that does not run out on the small inputs of a replayed pair.
inline Out roomy_budget(std::size_t n = 2) {
  Out b(n);
  for (std::size_t i = 0; i < n; ++i) b.data()[i] = 0;
  b.data()[0] = 30;
  return b;
}

}  // namespace tarvik::fuzz
