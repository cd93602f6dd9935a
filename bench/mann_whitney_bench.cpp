#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "frame/clock.hpp"
#include "kernel/generators.hpp"
#include "rank_tests/mann_whitney.hpp"
#include "support.hpp"

namespace {

using namespace tarvik;
using rank_tests::MannWhitneyMethod;

// Two samples of n, the second shifted up by `shift` places: 0 puts W near
// its expected value, the hardest case for every method; a larger shift puts
// it in the tail, where most subtrees lie on one side.
void make_samples(std::size_t n, std::size_t shift, std::vector<double>& first,
                  std::vector<double>& second) {
  first.clear();
  second.clear();
  for (std::size_t i = 0; i < n; ++i) {
    first.push_back(static_cast<double>(2 * i));
    second.push_back(static_cast<double>(2 * (i + shift) + 1));
  }
}

// Two samples of n drawn from the whole numbers 0..values-1 (seeded), so
// that every value is tied many times over.
void make_tied_samples(std::size_t n, int values, std::vector<double>& first,
                       std::vector<double>& second) {
  std::mt19937_64 g(7);
  std::uniform_int_distribution<int> value(0, values - 1);
  first.clear();
  second.clear();
  for (std::size_t i = 0; i < n; ++i) first.push_back(value(g));
  for (std::size_t i = 0; i < n; ++i) second.push_back(value(g));
}

void run(benchmark::State& state, const std::vector<double>& first,
         const std::vector<double>& second, MannWhitneyMethod method) {
  bench::UnlimitedBudget unlimited;
  double arrangements = 0;
  for (auto _ : state) {
    const rank_tests::MannWhitneyExact exact =
        rank_tests::mann_whitney_exact(first, second, method, unlimited.budget);
    arrangements = exact.tallies.total;
    benchmark::DoNotOptimize(exact.tallies.lower);
  }
  state.counters["arrangements"] = arrangements;
}

// The walk. Arguments: n per sample, shift, bulk counting (0 or 1).
void BM_MwEnumeration(benchmark::State& state) {
  std::vector<double> first, second;
  make_samples(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)),
               first, second);
  const bool bulk = state.range(2) != 0;
  run(state, first, second,
      bulk ? MannWhitneyMethod::bulk_enumeration : MannWhitneyMethod::visit_all);
  state.SetLabel(bulk ? "bulk" : "one by one");
}
BENCHMARK(BM_MwEnumeration)
    ->Args({14, 0, 0})
    ->Args({14, 0, 1})
    ->Args({14, 6, 0})
    ->Args({14, 6, 1})
    ->Args({60, 50, 1})
    ->Unit(benchmark::kMillisecond);

// The counting, without ties. Arguments: n per sample, shift.
void BM_MwDistribution(benchmark::State& state) {
  std::vector<double> first, second;
  make_samples(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)),
               first, second);
  run(state, first, second, MannWhitneyMethod::distribution);
}
BENCHMARK(BM_MwDistribution)
    ->Args({10, 0})
    ->Args({50, 0})
    ->Args({200, 0})
    ->Args({500, 0})
    ->Args({500, 100})
    ->Unit(benchmark::kMillisecond);

// The counting with ties. Arguments: n per sample, number of distinct values.
void BM_MwDistributionTied(benchmark::State& state) {
  std::vector<double> first, second;
  make_tied_samples(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1)),
                    first, second);
  run(state, first, second, MannWhitneyMethod::distribution);
}
BENCHMARK(BM_MwDistributionTied)
    ->Args({100, 10})
    ->Args({300, 10})
    ->Args({500, 10})
    ->Args({200, 100})
    ->Args({300, 10000})
    ->Args({500, 10000})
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
