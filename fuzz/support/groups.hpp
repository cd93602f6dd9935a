// Grouped data as the Kruskal-Wallis and median tests take it: k group sizes
// and the pooled values, group after group.
#pragma once

#include <cstdint>
#include <vector>

#include "support/arrays.hpp"
#include "support/input.hpp"

namespace tarvik::fuzz {

struct Groups {
  double k = 0;
  std::vector<double> sizes, data;
  bool accepted = false;  // k and every size are ones the entry serves
};

// Up to `max_k` groups of up to `max_size` values; a hostile size stays one
// the entry refuses before it reads the data (negative, or a pool past
// `pool_limit`), unless the entry has no such limit (pool_limit < 0), where
// it stays small.
inline Groups groups(Input& in, int max_k, int max_size, std::int64_t pool_limit) {
  Groups g;
  g.k = in.count(max_k);
  const std::int32_t k = as_count(g.k);
  if (k < 0 || k > 1000) {
    g.sizes = sized({});
    g.data = sized({});
    return g;
  }
  g.sizes.resize(static_cast<std::size_t>(k));
  std::int64_t total = 0;
  bool negative = false;
  for (double& s : g.sizes) {
    s = in.count(max_size);
    const std::int32_t n = as_count(s);
    if (n > max_size + 3 && pool_limit < 0) s = max_size;
    negative = negative || as_count(s) < 0;
    total += as_count(s) > 0 ? as_count(s) : 0;
  }
  g.accepted = !negative && (pool_limit < 0 || total <= pool_limit);
  if (g.accepted) g.data = in.values(static_cast<std::size_t>(total));
  g.sizes = sized(std::move(g.sizes));
  g.data = sized(std::move(g.data));
  return g;
}

}  // namespace tarvik::fuzz
