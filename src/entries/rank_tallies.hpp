// The end of a Kruskal-Wallis or Friedman entry's call, as the entries have
// always made it: the tallies into the library's accumulators, how the run
// ended into the library status, the final copy-out of status and message,
// and the results record [extreme / total, observed].
#pragma once

#include "frame/budget.hpp"
#include "frame/call.hpp"
#include "frame/state.hpp"
#include "rank_tests/tally.hpp"

namespace tarvik::entries {

// The accumulators at the start of a run.
inline void clear_tallies() {
  frame::LibraryState& s = frame::state();
  s.accum_total = 0;
  s.accum_extreme = 0;
}

inline void deliver(const frame::Call& call, const rank_tests::TallyOutcome& outcome,
                    double observed, double* results) {
  // The searches end only complete or at the time limit here: where the
  // rank sums cannot answer, the enumeration does.
  if (outcome.ending.end == frame::End::time_limit) {
    frame::set_status(frame::kStatusTime, frame::msg::kTimeExceeded, outcome.ending.elapsed);
  }
  frame::LibraryState& s = frame::state();
  s.accum_total = outcome.tally.total;
  s.accum_extreme = outcome.tally.extreme;
  call.copy_out();
  results[0] = s.accum_extreme / s.accum_total;
  results[1] = observed;
}

}  // namespace tarvik::entries
