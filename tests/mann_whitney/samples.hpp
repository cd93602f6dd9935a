// Samples the Mann-Whitney tests are built from.
#pragma once

#include <vector>

namespace tarvik::testing {

// from, from + step, ..., count values.
inline std::vector<double> sequence(int from, int count, int step = 1) {
  std::vector<double> v;
  for (int i = 0; i < count; ++i) v.push_back(from + i * step);
  return v;
}

}  // namespace tarvik::testing
