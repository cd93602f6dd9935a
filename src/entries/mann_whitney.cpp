// Entries of the Mann-Whitney rank-sum test.
#include <cstdint>
#include <span>

#include "frame/budget.hpp"
#include "frame/call.hpp"
#include "frame/counts.hpp"
#include "frame/state.hpp"
#include "rank_tests/mann_whitney.hpp"
#include "tarvik.h"

using namespace tarvik;

namespace {

// The two sample sizes; false when they are refused (the refusal is then in
// the caller's status and message).
bool accept_samples(frame::Call& call, std::int32_t n1, std::int32_t n2) {
  // A sample size of 0 is accepted; only negative sizes and an overlong total are refused.
  if (n1 < 0) {
    call.refuse_negative("elements", n1);
    return false;
  }
  if (n2 < 0) {
    call.refuse_negative("elements", n2);
    return false;
  }
  // Widening n1 first makes the addition 64-bit; two sizes of 2000000000 would overflow 32 bits
  // before the limit could be checked.
  const std::int64_t n = std::int64_t{n1} + n2;
  if (n > frame::kElementLimit) {
    call.refuse(frame::kStatusLimit, frame::msg::kElementsExceedAsDouble, static_cast<double>(n),
                frame::kElementLimit);
    return false;
  }
  return true;
}

// Stores raw tallies, not probabilities, and the lower tail goes to accum_extreme. Both entries
// then read their ratios back from the state, so publish must run before results is filled.
void publish(const rank_tests::RankSumTallies& t) {
  frame::LibraryState& s = frame::state();
  s.accum_total = t.total;
  s.accum_extreme = t.lower;
  s.accum_upper = t.upper;
  s.accum_two_sided = t.two_sided;
}

}  // namespace

int mw_exact(const double* first, const double* second, const double* n1, const double* n2,
             const double* visit_all, double* results, double* time_budget, double* status,
             char* message) {
  frame::Call call(status, message);
  return frame::guarded(call, [&] {
    const std::int32_t size1 = frame::read_count(n1);
    const std::int32_t size2 = frame::read_count(n2);
    // 1 asks for every arrangement singly; anything else gets the counting.
    const rank_tests::MannWhitneyMethod method = frame::read_count(visit_all) == 1
                                                     ? rank_tests::MannWhitneyMethod::visit_all
                                                     : rank_tests::MannWhitneyMethod::distribution;
    // Both sizes must be known to be non-negative before they become span lengths below, where a
    // negative one would wrap to a huge size.
    if (!accept_samples(call, size1, size2)) return 0;
    frame::Budget budget(time_budget);
    budget.start();
    const rank_tests::MannWhitneyExact exact = rank_tests::mann_whitney_exact(
        std::span(first, static_cast<std::size_t>(size1)),
        std::span(second, static_cast<std::size_t>(size2)), method, budget);
    // A time-out keeps the tallies counted so far, as the walk left them.
    if (exact.ending.end == frame::End::time_limit) {
      frame::set_status(frame::kStatusTime, frame::msg::kTimeExceeded, exact.ending.elapsed);
    }
    publish(exact.tallies);
    call.copy_out();
    const frame::LibraryState& s = frame::state();
    results[0] = exact.w;
    // Each tail is its tally over the total: a total of 10 with 2 in the lower tail makes
    // results[1] 0.2. The order here is w, lower, upper, two-sided, which differs from mw_mc.
    results[1] = s.accum_extreme / s.accum_total;
    results[2] = s.accum_upper / s.accum_total;
    results[3] = s.accum_two_sided / s.accum_total;
    return 0;
  });
}

int mw_mc(const double* first, const double* second, const double* w, const double* n1,
          const double* n2, const double* /*ignored*/, double* results, const double* draws,
          const double* seed, double* time_budget, double* status, char* message) {
  frame::Call call(status, message);
  return frame::guarded(call, [&] {
    // The statistic is taken from the caller, not computed here; mann_whitney_mc gets it as given,
    // and it goes back unchanged in results[3].
    const double observed = *w;
    const std::int32_t size1 = frame::read_count(n1);
    const std::int32_t size2 = frame::read_count(n2);
    const std::int32_t count = frame::read_count(draws);
    if (!accept_samples(call, size1, size2)) return 0;
    frame::Budget budget(time_budget);
    budget.start();
    frame::LibraryState& s = frame::state();
    kernel::seed_generators(s.generators, frame::read_count(seed));
    const rank_tests::RankSumDraws run = rank_tests::mann_whitney_mc(
        s.generators, std::span(first, static_cast<std::size_t>(size1)),
        std::span(second, static_cast<std::size_t>(size2)), observed, count, budget);
    // Published before the time check, so a run that ran out of time leaves its partial tallies in
    // the state, though the refusal below skips results.
    publish(run.tallies);
    if (!run.ending.complete()) {
      return call.refuse(frame::kStatusTime, frame::msg::kTimeExceeded, run.ending.elapsed);
    }
    call.copy_out();
    // Upper tail first, then lower: a caller cannot reuse the indexes of mw_exact.
    results[0] = s.accum_upper / s.accum_total;
    results[1] = s.accum_extreme / s.accum_total;
    results[2] = s.accum_two_sided / s.accum_total;
    results[3] = observed;
    return 0;
  });
}
