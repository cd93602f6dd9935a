// Entries of the two-sample Kolmogorov-Smirnov family.
#include <cstdint>
#include <limits>
#include <span>

#include "frame/budget.hpp"
#include "frame/call.hpp"
#include "frame/counts.hpp"
#include "frame/state.hpp"
#include "kernel/generators.hpp"
#include "smirnov/ks_distance.hpp"
#include "smirnov/psmirnov.hpp"
#include "tarvik.h"

using namespace tarvik;

int psmirnov2x(const double* d, const double* m, const double* n, double* result) {
  const std::int32_t size1 = frame::read_count(m);
  const std::int32_t size2 = frame::read_count(n);
  // A negative size leaves result untouched; 0 is passed on.
  if (size1 < 0 || size2 < 0) return 0;
  *result = smirnov::psmirnov2x(*d, size1, size2);
  return 0;
}

int ks_mc(const double* data, const double* n1, const double* n2, const double* table,
          const double* a, const double* alternative, double* results, const double* draws,
          const double* seed, double* time_budget, double* status, char* message) {
  frame::Call call(status, message);
  const std::int32_t size1 = frame::read_count(n1);
  const std::int32_t size2 = frame::read_count(n2);
  const std::int32_t entries = frame::read_count(a);
  const std::int32_t side = frame::read_count(alternative);
  const std::int64_t draw_count = frame::read_count(draws);

  // These checks come before the budget starts and the generators are seeded, so a refusal here
  // does not reseed them. With several bad arguments, the first in this order is reported.
  if (entries > frame::kElementLimit) {
    return call.refuse(frame::kStatusLimit, frame::msg::kElementsExceedAsDouble,
                       static_cast<double>(entries), frame::kElementLimit);
  }
  if (entries < 0) return call.refuse_negative("table entries", entries);
  if (size1 < 0) return call.refuse_negative("elements", size1);
  if (size2 < 0) return call.refuse_negative("elements", size2);
  if (size1 == 0 || size2 == 0) {
    // Names the empty sample by number; when both are empty, 1 is reported.
    return call.refuse(frame::kStatusInvalid, frame::msg::kSampleEmpty, size1 == 0 ? 1 : 2);
  }
  if (entries == 0) return call.refuse(frame::kStatusInvalid, "%s", frame::msg::kValueTableEmpty);
  // The permutation holds positions as 32-bit integers.
  const std::int64_t pooled = std::int64_t{size1} + size2;
  // The pool may go up to 2147483647, not just kElementLimit, which bounds the table alone. The
  // sum is 64-bit so that 1500000000 + 1500000000 can be compared at all.
  constexpr std::int32_t kPoolLimit = std::numeric_limits<std::int32_t>::max();
  if (pooled > kPoolLimit) {
    return call.refuse(frame::kStatusLimit, frame::msg::kElementsExceedWide,
                       static_cast<long long>(pooled), kPoolLimit);
  }

  return frame::guarded(call, [&] {
    frame::Budget budget(time_budget);
    budget.start();
    frame::LibraryState& state = frame::state();
    kernel::seed_generators(state.generators, frame::read_count(seed));
    smirnov::KsInput input;
    // data holds both samples in one array, n1 + n2 values in all.
    input.data = std::span(data, static_cast<std::size_t>(pooled));
    input.table = std::span(table, static_cast<std::size_t>(entries));
    input.n1 = size1;
    input.n2 = size2;
    // Passed on as read, without a check of its value.
    input.alternative = side;
    const smirnov::KsOutcome outcome =
        smirnov::ks_monte_carlo(input, draw_count, state.generators, budget);
    state.accum_total = outcome.draws;
    state.accum_extreme = outcome.extreme;
    // A time-out only sets the status: the call goes on, and results gets the ratio from the draws
    // the outcome reports.
    if (outcome.ending.end == frame::End::time_limit) {
      frame::set_status(frame::kStatusTime, frame::msg::kTimeExceeded, outcome.ending.elapsed);
    }
    call.copy_out();
    // 12 extreme draws out of 400 give 0.03.
    results[0] = state.accum_extreme / state.accum_total;
    results[1] = outcome.statistic;
    return 0;
  });
}
