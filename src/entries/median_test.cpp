// Entries of the Brown-Mood median test family.
#include <cstdint>
#include <span>
#include <vector>

#include "frame/budget.hpp"
#include "frame/call.hpp"
#include "frame/counts.hpp"
#include "frame/memory.hpp"
#include "frame/state.hpp"
#include "kernel/generators.hpp"
#include "median_test/mb_exact.hpp"
#include "median_test/median_test.hpp"
#include "tarvik.h"

using namespace tarvik;

namespace {

// The group count and sizes both entries take: more than 1000 groups are
// refused with the entry's own message, a negative count or size with status
// 1. Returns false when the call was refused.
bool read_groups(frame::Call& call, const double* k, const double* group_sizes,
                 const char* limit_format, std::vector<std::int32_t>& sizes,
                 std::int64_t& total) {
  // sizes and total are outputs, complete only when the result is true; a refusal part way leaves
  // the groups read so far.
  const std::int32_t groups = frame::read_count(k);
  if (groups > frame::kElementLimit) {
    call.refuse(frame::kStatusLimit, limit_format, static_cast<double>(groups),
                frame::kElementLimit);
    return false;
  }
  if (groups < 0) {
    call.refuse_negative("groups", groups);
    return false;
  }
  sizes.resize(static_cast<std::size_t>(groups));
  // A 64-bit sum, because up to kElementLimit sizes of 32 bits each are added. It is not checked
  // against a limit here: mb_mc does that itself, and mb_exact limits only the memory its terms
  // need.
  total = 0;
  for (std::size_t j = 0; j < sizes.size(); ++j) {
    sizes[j] = frame::read_count(group_sizes + j);
    if (sizes[j] < 0) {
      call.refuse_negative("elements", sizes[j]);
      return false;
    }
    total += sizes[j];
  }
  return true;
}

}  // namespace

int mb_exact(const double* data, const double* group_sizes, const double* k, const double*,
             double* results, double* time_budget, double* status, char* message) {
  frame::Call call(status, message);
  return frame::guarded(call, [&] {
    std::vector<std::int32_t> sizes;
    std::int64_t total = 0;
    if (!read_groups(call, k, group_sizes, frame::msg::kElementsExceedAsDouble, sizes, total)) {
      return 0;
    }
    frame::Budget budget(time_budget);
    budget.start();
    // The rule for values equal to the median is read from the time_budget argument too. With
    // groups {1, 2} and {3, 4, 5} the median is 3: counting strictly above gives 0 and 2, counting
    // at or above gives 0 and 3.
    const bool at_or_above = median_test::counts_at_median(time_budget);
    const std::span<const double> values(data, static_cast<std::size_t>(total));
    const double median = median_test::grand_median(values);
    const std::vector<std::int64_t> counts =
        median_test::counts_above(values, sizes, median, at_or_above);
    // The margin of the table: 2 or 3 of the 5 values in that example, depending on the rule.
    std::int64_t above = 0;
    for (std::int64_t count : counts) above += count;

    median_test::MedianProblem problem;
    problem.sizes = sizes;
    problem.above = above;
    problem.total = total;
    problem.observed = median_test::mb_statistic(counts, sizes, above, total);
    // Both engines read the per-group terms; past the ceiling there is no
    // engine to fall back on.
    const std::uint64_t term_bytes = median_test::group_terms_bytes(problem);
    // Tested before group_terms builds the terms, so an oversized request is refused instead of
    // allocated. The shift by 20 turns bytes into whole mebibytes for the message: 3145728 becomes
    // 3.
    if (term_bytes > frame::kWorkingMemoryCeiling) {
      return call.refuse(frame::kStatusLimit, frame::msg::kMemoryCeilingExceeded,
                         static_cast<unsigned long long>(term_bytes >> 20),
                         static_cast<unsigned long long>(frame::kWorkingMemoryCeiling >> 20));
    }
    const median_test::GroupTerms terms = median_test::group_terms(problem);

    // The walk over the groups answers; past the working-memory ceiling the
    // enumeration does, in the time that is left.
    frame::PacedCheck paced(budget, median_test::kWalkStepsPerClockRead);
    median_test::MedianOutcome outcome = median_test::mb_group_walk(terms, paced);
    if (outcome.ending.end == frame::End::memory_ceiling) {
      // The whole outcome is replaced, so the checks below see the ending and weight of the engine
      // that answered last and nothing of the abandoned walk.
      outcome = median_test::mb_enumerate(terms, budget);
    }
    if (outcome.ending.end == frame::End::time_limit) {
      frame::set_status(frame::kStatusTime, frame::msg::kTimeExceeded, outcome.ending.elapsed);
    }
    frame::LibraryState& state = frame::state();
    // The accumulator takes the weight as it is; only results[0] divides it by terms.all, so a
    // weight of 3 out of 20 gives 0.15.
    state.accum_extreme_weight = outcome.weight;
    call.copy_out();
    // With every observation on one side there is a single count vector.
    const bool single = above == 0 || above == total;
    const bool complete = outcome.ending.complete();
    // A single count vector has probability exactly 1, so the constant avoids a rounded quotient.
    // A run cut short keeps the ratio, since its weight is not final.
    results[0] = single && complete ? 1.0 : outcome.weight / terms.all;
    results[1] = problem.observed;
    return 0;
  });
}

int mb_mc(const double* data, const double* group_sizes, const double* k, const double*,
          double* results, const double* draws, const double* seed, double* time_budget,
          double* status, char* message) {
  frame::Call call(status, message);
  const std::int64_t draw_count = frame::read_count(draws);
  return frame::guarded(call, [&] {
    std::vector<std::int32_t> sizes;
    std::int64_t total = 0;
    if (!read_groups(call, k, group_sizes, frame::msg::kCategoriesExceedAsDouble, sizes, total)) {
      return 0;
    }
    frame::Budget budget(time_budget);
    budget.start();
    frame::LibraryState& state = frame::state();
    // Reseeds before the total is checked, so a call refused for too many observations still
    // changes the shared generators.
    kernel::seed_generators(state.generators, frame::read_count(seed));
    if (total > frame::kElementLimit) {
      return call.refuse(frame::kStatusLimit, frame::msg::kElementsExceedLimitWide,
                         static_cast<long long>(total), frame::kElementLimit);
    }
    const bool at_or_above = median_test::counts_at_median(time_budget);
    const std::span<const double> values(data, static_cast<std::size_t>(total));
    const double median = median_test::grand_median(values);
    const double observed = median_test::mb_table_chisq(values, sizes, median, at_or_above);
    // mb_monte_carlo returns only how it ended; its tallies come back through these two
    // accumulators, which must therefore start from zero rather than from an earlier call's
    // values.
    state.accum_total = 0;
    state.accum_extreme = 0;
    const frame::Ending ending =
        median_test::mb_monte_carlo(values, sizes, median, at_or_above, observed, draw_count,
                                    state.generators, budget, state.accum_total,
                                    state.accum_extreme);
    // A time-out leaves the partial tallies in the state but writes no results, where mb_exact
    // would write its partial ratio.
    if (!ending.complete()) {
      return call.refuse(frame::kStatusTime, frame::msg::kTimeExceeded, ending.elapsed);
    }
    call.copy_out();
    results[0] = state.accum_extreme / state.accum_total;
    results[1] = observed;
    return 0;
  });
}
