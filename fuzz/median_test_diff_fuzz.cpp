// The exact median test's walk over the groups against the enumeration of
// every count vector, on problems the latter finishes in milliseconds.
#include <cstdint>
#include <vector>

#include "frame/budget.hpp"
#include "median_test/mb_exact.hpp"
#include "median_test/median_test.hpp"
#include "support/agree.hpp"
#include "support/arrays.hpp"
#include "support/input.hpp"

using namespace tarvik;
using namespace tarvik::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const int k = in.in(1, 6);
  std::vector<std::int32_t> sizes(static_cast<std::size_t>(k));
  std::vector<std::int64_t> counts(sizes.size());
  std::int64_t total = 0, above = 0;
  for (std::size_t j = 0; j < sizes.size(); ++j) {
    sizes[j] = in.in(0, k <= 3 ? 12 : 6);
    counts[j] = in.in(0, sizes[j]);
    total += sizes[j];
    above += counts[j];
  }
  median_test::MedianProblem problem;
  problem.sizes = sizes;
  problem.above = above;
  problem.total = total;
  // Now and then another threshold, just off an attainable one.
  const double shift = in.byte() >= 200 ? (in.flag() ? 1e300 : -1e300) : 0;
  // The native face's weights and ordering, now and then (inputs that end
  // here keep the legacy ones).
  if (in.flag()) problem.weights = median_test::Weights::saddle_point;
  if (in.flag()) problem.ordering = median_test::Ordering::chi_square;
  problem.observed = median_test::mb_statistic(counts, sizes, above, total, problem.ordering);
  if (shift != 0) problem.observed = std::nextafter(problem.observed, shift);
  const median_test::GroupTerms terms = median_test::group_terms(problem);

  Out time = roomy_budget();
  frame::Budget budget(time.data());
  budget.start();
  frame::PacedCheck paced(budget, median_test::kWalkStepsPerClockRead);
  const median_test::MedianOutcome walk = median_test::mb_group_walk(terms, paced);
  const median_test::MedianOutcome every = median_test::mb_enumerate(terms, budget);
  if (!walk.ending.complete() || !every.ending.complete()) return 0;
  check_close("mb_exact tail weight", walk.weight, every.weight);
  return 0;
}
