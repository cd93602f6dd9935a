// Input arrays sized as the entry will read them, and a caller's record with
// guard cells.
#pragma once

#include <cstddef>
#include <vector>

#include "support/checks.hpp"
#include "support/input.hpp"
#include "tarvik.h"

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

// A Monte Carlo entry called twice from one seed gives one answer.
// MT19937-64 is selected, as a seed resets it in full (WELL1024a keeps all
// but one word), and each call gets a budget that does not run out.
// run(results, budget, status) makes the call; `slots` is its budget's size.
template <class Run>
void check_seed_replays(const char* entry, std::size_t results, Run run, std::size_t slots = 2) {
  const double mt = 0;
  randtype(&mt);
  Out first(results), second(results), first_time = roomy_budget(slots), second_time = roomy_budget(slots);
  Status a, b;
  run(first, first_time, a);
  run(second, second_time, b);
  if (a.code == 0 && b.code == 0) check_same(entry, first, second, results);
}

}  // namespace tarvik::fuzz
