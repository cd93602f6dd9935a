// The Kruskal-Wallis and Friedman counts by rank sums against the
// enumerations, on inputs these finish in milliseconds. The tallies are
// counts of arrangements below 2^53, so they must agree bit for bit, also at
// thresholds placed on, just off and a tolerance away from attainable values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "frame/budget.hpp"
#include "kernel/ranking.hpp"
#include "kernel/tolerance.hpp"
#include "rank_tests/friedman.hpp"
#include "rank_tests/kruskal_wallis.hpp"
#include "support/agree.hpp"
#include "support/arrays.hpp"
#include "support/input.hpp"

using namespace tarvik;
using namespace tarvik::fuzz;

namespace {

// A threshold to count against: the observed statistic, that of another
// arrangement, or either moved by the tolerance or by one unit in the last
// place, where the tail decisions are closest.
double threshold(Input& in, double observed, double other) {
  const double base = in.flag() ? observed : other;
  const double tol = kernel::statistic_tolerance();
  switch (in.byte() % 6) {
    case 0: return base + tol;
    case 1: return base - tol;
    case 2: return std::nextafter(base + tol, 1e300);
    case 3: return std::nextafter(base, -1e300);
    default: return base;
  }
}

void compare(const char* test, const rank_tests::TallyOutcome& fast,
             const rank_tests::TallyOutcome& reference) {
  if (!fast.ending.complete() || !reference.ending.complete()) return;
  check_identical(test, fast.tally.total, reference.tally.total);
  check_identical(test, fast.tally.extreme, reference.tally.extreme);
}

void kruskal_wallis(Input& in, frame::Budget& budget) {
  const int k = in.in(1, 4);
  std::vector<std::int32_t> sizes(static_cast<std::size_t>(k));
  int n = 0;
  for (auto& s : sizes) n += (s = in.in(0, k <= 2 ? 6 : 3));
  std::vector<double> values(static_cast<std::size_t>(n));
  const int spread = in.flag() ? 3 : 50;  // few distinct values: many ties
  for (double& v : values) v = in.in(0, spread);
  std::vector<double> ranks(values.size());
  kernel::mid_ranks(values, ranks);
  const std::vector<std::int32_t> ties = kernel::tie_counts(values);
  const double observed = rank_tests::kw_statistic(ranks, sizes, ties);
  std::vector<double> shuffled(ranks);
  for (std::size_t i = shuffled.size(); i > 1; --i)
    std::swap(shuffled[i - 1], shuffled[static_cast<std::size_t>(in.in(0, static_cast<int>(i) - 1))]);
  const double other = rank_tests::kw_statistic(shuffled, sizes, ties);
  const rank_tests::KwProblem problem{ranks, sizes, ties, threshold(in, observed, other)};
  compare("kw_exact tallies", rank_tests::kw_exact_by_rank_sums(problem, budget),
          rank_tests::kw_exact_enumerate(problem, budget));
}

void friedman(Input& in, frame::Budget& budget) {
  const int k = in.in(1, 4);
  const int b = in.in(0, k <= 2 ? 8 : k == 3 ? 5 : 3);
  std::vector<double> data(static_cast<std::size_t>(b * k));
  const int spread = in.flag() ? 2 : 9;
  for (double& v : data) v = in.in(0, spread);
  std::vector<double> ranks(data.size());
  const rank_tests::FriedmanTies ties = rank_tests::rank_blocks(data, b, k, ranks);
  const double observed = rank_tests::friedman_statistic(ranks, b, k, ties);
  // Another arrangement: each block's ranks rotated by a step of the input.
  std::vector<double> other_ranks(ranks);
  for (int j = 0; j < b; ++j) {
    auto first = other_ranks.begin() + j * k;
    std::rotate(first, first + in.in(0, k - 1), first + k);
  }
  const double other = rank_tests::friedman_statistic(other_ranks, b, k, ties);
  std::vector<int> p(static_cast<std::size_t>(k));
  std::iota(p.begin(), p.end(), 1);
  std::vector<double> table;
  do table.insert(table.end(), p.begin(), p.end());
  while (std::next_permutation(p.begin(), p.end()));
  const rank_tests::FriedmanProblem problem{ranks, b, k, ties, threshold(in, observed, other),
                                            table.data(), table.size() / static_cast<std::size_t>(k)};
  compare("friedman_exact tallies", rank_tests::friedman_exact_by_rank_sums(problem, budget),
          rank_tests::friedman_exact_enumerate(problem, budget));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  Out time = roomy_budget();
  frame::Budget budget(time.data());
  budget.start();
  if (in.flag())
    kruskal_wallis(in, budget);
  else
    friedman(in, budget);
  return 0;
}
