#include <benchmark/benchmark.h>

#include <vector>

#include "frame/clock.hpp"
#include "kernel/generators.hpp"
#include "rank_tests/mann_whitney.hpp"
#include "support.hpp"

namespace {

using namespace tarvik;

// Two samples of n, the second shifted up by `shift` places: 0 puts W near
// its expected value, where bulk counting saves little; a larger shift puts it
// in the tail, where most subtrees lie on one side.
void make_samples(std::size_t n, std::size_t shift, std::vector<double>& first,
                  std::vector<double>& second) {
  first.clear();
  second.clear();
  for (std::size_t i = 0; i < n; ++i) {
    first.push_back(static_cast<double>(2 * i));
    second.push_back(static_cast<double>(2 * (i + shift) + 1));
  }
}

// Arguments: n per sample, shift, bulk counting (0 or 1).
void BM_MwExact(benchmark::State& state) {
  std::vector<double> first, second;
  make_samples(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)),
               first, second);
  const bool bulk = state.range(2) != 0;
  double record[2] = {1e9, 0};
  frame::TimeBudget budget(record);
  budget.start();
  double arrangements = 0;
  for (auto _ : state) {
    const rank_tests::MannWhitneyExact exact =
        rank_tests::mann_whitney_exact(first, second, bulk, budget);
    arrangements = exact.tallies.total;
    benchmark::DoNotOptimize(exact.tallies.lower);
  }
  state.counters["arrangements"] = arrangements;
  state.SetLabel(bulk ? "bulk" : "one by one");
}
BENCHMARK(BM_MwExact)
    ->Args({14, 0, 0})
    ->Args({14, 0, 1})
    ->Args({14, 6, 0})
    ->Args({14, 6, 1})
    ->Args({60, 50, 1})
    ->Unit(benchmark::kMillisecond);

// Draws per second for N = 2n pooled values.
void BM_MwMc(benchmark::State& state) {
  std::vector<double> first, second;
  make_samples(static_cast<std::size_t>(state.range(0)), 1, first, second);
  kernel::Generators g = bench::seeded_mt();
  bench::UnlimitedBudget unlimited;
  const frame::TimeBudget& budget = unlimited.budget;
  constexpr std::int32_t kDraws = 100;
  const double w = static_cast<double>(first.size() * (first.size() + 1) / 2) + 3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        rank_tests::mann_whitney_mc(g, first, second, w, kDraws, budget).tallies.upper);
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_MwMc)->Arg(10)->Arg(500);

}  // namespace
