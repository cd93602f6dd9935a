// Entries of the Kruskal-Wallis test, exact and Monte Carlo.
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "entries/rank_tallies.hpp"
#include "frame/budget.hpp"
#include "frame/call.hpp"
#include "frame/counts.hpp"
#include "frame/state.hpp"
#include "kernel/ranking.hpp"
#include "rank_tests/kruskal_wallis.hpp"
#include "tarvik.h"

using namespace tarvik;

namespace {

// The limits on the number of groups; true when the call was refused.
bool refuse_groups(frame::Call& call, std::int32_t k) {
  // The result is true on refusal, the reverse of read_pooled, so the entries test the two with
  // opposite signs. Zero groups are refused too, so later code has at least one.
  if (k > frame::kElementLimit) {
    call.refuse(frame::kStatusLimit, frame::msg::kColumnsExceed, k, frame::kElementLimit);
    return true;
  }
  if (k < 0) {
    call.refuse_negative("groups", k);
    return true;
  }
  if (k == 0) {
    call.refuse(frame::kStatusInvalid, frame::msg::kSizeTooSmall, "groups", k, 1);
    return true;
  }
  return false;
}

// The pooled data: group sizes, mid-ranks, tie groups and the observed H.
struct Pooled {
  std::vector<std::int32_t> sizes;
  // Parallel to the data: values 3, 5, 5, 8 get ranks 1, 2.5, 2.5, 4.
  std::vector<double> ranks;
  std::vector<std::int32_t> ties;
  double observed = 0;
};

// Reads the group sizes and ranks the data; false when the call was refused
// (a negative group size, or more values than the limit).
bool read_pooled(frame::Call& call, const double* data, const double* group_sizes, std::int32_t k,
                 Pooled& pooled) {
  pooled.sizes.resize(static_cast<std::size_t>(k));
  // Summed in 64 bits, since sizes that each fit in 32 bits may not do so together: three groups
  // of 1000000000 make 3000000000, above 2147483647.
  std::int64_t n = 0;
  for (std::int32_t g = 0; g < k; ++g) {
    const std::int32_t size = frame::read_count(group_sizes + g);
    if (size < 0) {
      char what[64];
      // The message counts groups from 1, the loop from 0.
      std::snprintf(what, sizeof what, frame::msg::kElementsInGroup, g + 1);
      call.refuse_negative(what, size);
      return false;
    }
    pooled.sizes[static_cast<std::size_t>(g)] = size;
    n += size;
  }
  // Must come before the span is built, as n sets how many values are read from data.
  if (n > frame::kElementLimit) {
    call.refuse(frame::kStatusLimit, frame::msg::kElementsExceedWide, static_cast<long long>(n),
                frame::kElementLimit);
    return false;
  }
  const std::span values(data, static_cast<std::size_t>(n));
  pooled.ranks.resize(values.size());
  // mid_ranks fills the vector it is given, hence the resize first; the statistic then needs both
  // the ranks and the tie counts.
  kernel::mid_ranks(values, pooled.ranks);
  pooled.ties = kernel::tie_counts(values);
  pooled.observed = rank_tests::kw_statistic(pooled.ranks, pooled.sizes, pooled.ties);
  return true;
}

}  // namespace

int kw_exact(const double* data, const double* group_sizes, const double* k,
             const double* /*ignored*/, double* results, double* time_budget, double* status,
             char* message) {
  frame::Call call(status, message);
  return frame::guarded(call, [&] {
    const std::int32_t groups = frame::read_count(k);
    if (refuse_groups(call, groups)) return 0;
    frame::Budget budget(time_budget);
    budget.start();
    Pooled pooled;
    if (!read_pooled(call, data, group_sizes, groups, pooled)) return 0;
    // deliver overwrites both accumulators, but a search that ends in an exception never gets
    // there; the zeros then stand in place of an earlier run's tallies.
    entries::clear_tallies();
    const rank_tests::KwProblem problem{pooled.ranks, pooled.sizes, pooled.ties, pooled.observed};
    // A time-out still writes results, from the tallies the search returned, with the time status
    // set beside them.
    entries::deliver(call, rank_tests::kw_exact_search(problem, budget), pooled.observed, results);
    return 0;
  });
}

int kw_mc(const double* data, const double* group_sizes, const double* k,
          const double* /*ignored*/, double* results, const double* draws, const double* seed,
          double* time_budget, double* status, char* message) {
  frame::Call call(status, message);
  return frame::guarded(call, [&] {
    const std::int32_t groups = frame::read_count(k);
    const std::int32_t samples = frame::read_count(draws);
    if (refuse_groups(call, groups)) return 0;
    frame::Budget budget(time_budget);
    budget.start();
    kernel::Generators& generators = frame::state().generators;
    // Seeded before read_pooled, so a call refused for its group sizes has already reseeded the
    // shared generators, while one refused for its group count has not.
    kernel::seed_generators(generators, frame::read_count(seed));
    Pooled pooled;
    if (!read_pooled(call, data, group_sizes, groups, pooled)) return 0;
    entries::clear_tallies();
    const rank_tests::KwProblem problem{pooled.ranks, pooled.sizes, pooled.ties, pooled.observed};
    entries::deliver(call, rank_tests::kw_monte_carlo(problem, samples, generators, budget),
                     pooled.observed, results);
    return 0;
  });
}
