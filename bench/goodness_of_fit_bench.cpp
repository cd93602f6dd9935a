#include <benchmark/benchmark.h>

#include <vector>

#include "frame/clock.hpp"
#include "goodness_of_fit/chisq_exact.hpp"
#include "goodness_of_fit/chisq_mc.hpp"
#include "kernel/generators.hpp"
#include "support.hpp"

namespace {

using namespace tarvik;

// Ten equally likely categories, 37 trials: about a second of search.
void BM_ChisqExactTenCategories(benchmark::State& state) {
  const std::vector<double> observed = {2, 4, 1, 6, 3, 5, 8, 1, 3, 4};
  const std::vector<double> p(observed.size(), 0.1);
  double record[2] = {1e9, 0};
  frame::TimeBudget budget(record);
  budget.start();
  double subtrees = 0;
  for (auto _ : state) {
    const gof::ExactFit fit = gof::chisq_exact(observed, p, budget);
    subtrees = fit.subtrees;
    benchmark::DoNotOptimize(fit.p_value);
  }
  state.counters["subtrees"] = subtrees;
}
BENCHMARK(BM_ChisqExactTenCategories)->Unit(benchmark::kMillisecond);

// Unequal proportions, listed in descending order: sorted before the search.
void BM_ChisqExactDescendingProportions(benchmark::State& state) {
  const std::vector<double> observed = {9, 7, 9, 4, 6, 2, 3, 1};
  const std::vector<double> p = {0.22, 0.18, 0.16, 0.13, 0.11, 0.09, 0.07, 0.04};
  double record[2] = {1e9, 0};
  frame::TimeBudget budget(record);
  budget.start();
  for (auto _ : state) benchmark::DoNotOptimize(gof::chisq_exact(observed, p, budget).p_value);
}
BENCHMARK(BM_ChisqExactDescendingProportions)->Unit(benchmark::kMillisecond);

// Draws per second: k categories, 10 k trials per vector.
void BM_ChisqMc(benchmark::State& state) {
  const auto k = static_cast<std::size_t>(state.range(0));
  std::vector<double> observed(k, 10.0), p(k, 1.0 / static_cast<double>(k));
  observed[0] = 14;
  observed[1] = 6;
  kernel::Generators g = bench::seeded_mt();
  bench::UnlimitedBudget unlimited;
  const frame::TimeBudget& budget = unlimited.budget;
  constexpr std::int32_t kDraws = 1000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gof::chisq_mc(g, observed, p, kDraws, budget).extreme);
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_ChisqMc)->Arg(6)->Arg(100);

}  // namespace
