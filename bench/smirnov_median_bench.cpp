#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "frame/call.hpp"
#include "frame/clock.hpp"
#include "kernel/generators.hpp"
#include "median_test/median_test.hpp"
#include "smirnov/ks_distance.hpp"
#include "smirnov/psmirnov.hpp"
#include "tarvik.h"
#include "support.hpp"

namespace {

using namespace tarvik;

void BM_Psmirnov2x(benchmark::State& state) {
  const auto m = static_cast<std::int32_t>(state.range(0));
  const auto n = static_cast<std::int32_t>(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(smirnov::psmirnov2x(0.1, m, n));
  state.SetItemsProcessed(state.iterations() * m * n);  // lattice points
}
BENCHMARK(BM_Psmirnov2x)->Args({1000, 1000})->Args({10, 10000})->Unit(benchmark::kMillisecond);

// Draws per second on a pool of 1000 values in two samples of 500.
void BM_KsMcDraws(benchmark::State& state) {
  const auto distinct = static_cast<std::size_t>(state.range(0));
  std::vector<double> data(1000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<double>((i * 7919) % distinct);
  std::vector<double> table(distinct);
  std::iota(table.begin(), table.end(), 0.0);
  smirnov::KsInput input{data, table, 500, 500, 0};
  kernel::Generators g = bench::seeded_mt();
  bench::UnlimitedBudget unlimited;
  const frame::TimeBudget& budget = unlimited.budget;
  constexpr std::int64_t kDraws = 100;
  double total = 0, extreme = 0;
  for (auto _ : state) {
    smirnov::ks_monte_carlo(input, kDraws, g, budget, total, extreme);
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
  state.SetLabel("draws/s; " + std::to_string(distinct) + " distinct values");
}
BENCHMARK(BM_KsMcDraws)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

// Draws per second of the entry on 1000 observations in four groups.
void BM_MbMcDraws(benchmark::State& state) {
  std::vector<double> data(1000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<double>((i * 7919) % 1000);
  const std::vector<double> sizes = {250, 250, 250, 250};
  const double k = 4, ignored = 0, draws = 100, seed = 1, mt = 2;
  randtype(&mt);
  double results[2], record[3] = {1e9, 0, 0}, status = 0;
  char message[TARVIK_MESSAGE_SIZE];
  for (auto _ : state) {
    mb_mc(data.data(), sizes.data(), &k, &ignored, results, &draws, &seed, record, &status,
          message);
  }
  state.SetItemsProcessed(state.iterations() * 100);
  state.SetLabel("draws/s");
}
BENCHMARK(BM_MbMcDraws)->Unit(benchmark::kMillisecond);

// The exact test on four groups of eight distinct values.
void BM_MbExactFourGroupsOfEight(benchmark::State& state) {
  std::vector<double> data(32);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<double>((i * 13) % 32);
  const std::vector<double> sizes = {8, 8, 8, 8};
  const double k = 4, ignored = 0;
  double results[2], record[3] = {1e9, 0, 0}, status = 0;
  char message[TARVIK_MESSAGE_SIZE];
  for (auto _ : state) {
    mb_exact(data.data(), sizes.data(), &k, &ignored, results, record, &status, message);
    benchmark::DoNotOptimize(results[0]);
  }
}
BENCHMARK(BM_MbExactFourGroupsOfEight)->Unit(benchmark::kMicrosecond);

}  // namespace
