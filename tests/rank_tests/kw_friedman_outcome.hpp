// What a Kruskal-Wallis or Friedman entry wrote: status, message, the
// results record and the time budget, all preset so that a test sees what
// the entry touched.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "frame/budget.hpp"
#include "frame/clock.hpp"
#include "rank_tests/tally.hpp"
#include "support/library.hpp"

namespace tarvik::testing {

struct Outcome {
  StatusArgs args;
  std::array<double, 2> results{-1, -1};
  std::array<double, 2> budget{60, -1};  // [1] stays -1 unless the clock was read
};

// A legacy budget for calling a search directly: `seconds` allowed, started
// `started_ms_ago` milliseconds before now, with a memory ceiling.
struct Budget {
  std::array<double, 2> record;
  frame::Budget budget;
  explicit Budget(double seconds = 60, std::int64_t started_ms_ago = 0,
                  std::uint64_t ceiling = frame::kWorkingMemoryCeiling)
      : record{seconds, static_cast<double>(frame::clock_ticks() - started_ms_ago)},
        budget(record.data(), ceiling) {}
};

// A fast search and the enumeration give the same tallies, to the bit, at
// every threshold: problem(t) is the problem counted against t.
template <class Problem, class Reference, class Fast>
void expect_same_tallies(const std::vector<double>& thresholds, Problem problem, Reference reference,
                         Fast fast) {
  for (double observed : thresholds) {
    const auto ref = reference(problem(observed));
    const auto got = fast(problem(observed));
    ASSERT_EQ(ref.ending.end, frame::End::complete);
    ASSERT_EQ(got.ending.end, frame::End::complete);
    EXPECT_EQ(got.tally.total, ref.tally.total) << observed;
    EXPECT_EQ(got.tally.extreme, ref.tally.extreme) << observed;
  }
}

// The tolerance of the library's comparisons with the observed statistic.
inline const double kTolerance = std::sqrt(2.23e-16);

}  // namespace tarvik::testing
