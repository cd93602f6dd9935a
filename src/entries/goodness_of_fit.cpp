// Entries of the chi-square goodness-of-fit family.
#include <span>

#include "frame/budget.hpp"
#include "frame/call.hpp"
#include "frame/counts.hpp"
#include "frame/state.hpp"
#include "goodness_of_fit/chisq_exact.hpp"
#include "goodness_of_fit/chisq_mc.hpp"
#include "goodness_of_fit/chisq_statistic.hpp"
#include "tarvik.h"

using namespace tarvik;

namespace {

// The category count of the exact and Monte Carlo tests; false when it is refused
// (the refusal is then in the caller's status and message).
bool accept_categories(frame::Call& call, std::int32_t k) {
  // Zero passes both checks, and the callers then go on with empty spans. With negatives gone, the
  // later cast to size_t cannot wrap to a huge length.
  if (k > frame::kElementLimit) {
    call.refuse(frame::kStatusInvalid, frame::msg::kElementsExceed, k, frame::kElementLimit);
    return false;
  }
  if (k < 0) {
    call.refuse_negative("categories", k);
    return false;
  }
  return true;
}

}  // namespace

int chisq(const double* observed, const double* proportions, const double* k, double* statistic) {
  const std::int32_t categories = frame::read_count(k);
  // With no status or message argument, this entry cannot refuse: a count of zero or below gives
  // statistic 0, and a large one meets no limit, unlike in the two entries below.
  if (categories <= 0) {
    *statistic = 0;
    return 0;
  }
  const auto n = static_cast<std::size_t>(categories);
  *statistic = gof::chisq_statistic(std::span(observed, n), std::span(proportions, n));
  return 0;
}

int chisq_exact(const double* observed, const double* proportions, const double* k,
                double* results, double* time_budget, double* status, char* message) {
  frame::Call call(status, message);
  return frame::guarded(call, [&] {
    const std::int32_t categories = frame::read_count(k);
    if (!accept_categories(call, categories)) return 0;
    frame::Budget budget(time_budget);
    budget.start();
    const auto size = static_cast<std::size_t>(categories);
    const gof::ExactFit fit =
        gof::chisq_exact(std::span(observed, size), std::span(proportions, size), budget);
    // A time-out is no refusal here. It is set in the library's status, which copy_out passes on
    // to the caller, so it has to come before that call; the results are written all the same.
    if (fit.ending.end == frame::End::time_limit) {
      frame::set_status(frame::kStatusTime, frame::msg::kTimeExceeded, fit.ending.elapsed);
    }
    frame::LibraryState& s = frame::state();
    // The accumulators serve as plain storage: accum_extreme takes the finished p-value, so
    // results[1] is copied without the division by accum_total that chisq_mc needs.
    s.accum_total = fit.subtrees;
    s.accum_extreme = fit.p_value;
    call.copy_out();
    results[0] = s.accum_total;
    results[1] = s.accum_extreme;
    results[2] = fit.statistic;
    return 0;
  });
}

int chisq_mc(const double* observed, const double* proportions, const double* k, double* results,
             const double* draws, const double* seed, double* time_budget, double* status,
             char* message) {
  frame::Call call(status, message);
  return frame::guarded(call, [&] {
    const std::int32_t categories = frame::read_count(k);
    const std::int32_t count = frame::read_count(draws);
    if (!accept_categories(call, categories)) return 0;
    frame::Budget budget(time_budget);
    budget.start();
    frame::LibraryState& s = frame::state();
    // Seeding changes generators that outlive the call, so it waits until the category count is
    // accepted.
    kernel::seed_generators(s.generators, frame::read_count(seed));
    const auto size = static_cast<std::size_t>(categories);
    const gof::FitDraws run = gof::chisq_mc(s.generators, std::span(observed, size),
                                            std::span(proportions, size), count, budget);
    s.accum_total = run.draws;
    s.accum_extreme = run.extreme;
    // Here a time-out refuses the call: the accumulators keep the tallies of the cut run, but
    // results is not written.
    if (run.ending.end == frame::End::time_limit) {
      return call.refuse(frame::kStatusTime, frame::msg::kTimeExceeded, run.ending.elapsed);
    }
    call.copy_out();
    results[1] = run.statistic;
    // The share of draws counted as extreme: 25 out of 1000 give 0.025.
    results[0] = s.accum_extreme / s.accum_total;
    return 0;
  });
}
