/*
 * Times four kernel routines in isolation: uniform draws, random permutations, log-gamma and
 * mid-ranks. Generators, inputs and buffers are set up with fixed seeds before the timed loops, so
 * setup stays out of the figures, and DoNotOptimize keeps the compiler from dropping unused
 * results.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "kernel/generators.hpp"
#include "kernel/log_gamma.hpp"
#include "kernel/ranking.hpp"
#include "kernel/sampling.hpp"

namespace {

using namespace tarvik::kernel;

void BM_UniformDraw(benchmark::State& state) {
  Generators g;
  g.choice = static_cast<std::int32_t>(state.range(0));
  seed_generators(g, 42);
  UniformSource uniform(g);
  for (auto _ : state) benchmark::DoNotOptimize(uniform());
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) == kSelectWell ? "WELL1024a" : "MT19937-64");
}
BENCHMARK(BM_UniformDraw)->Arg(1)->Arg(2);

void BM_RandomPermutation(benchmark::State& state) {
  Generators g;
  g.choice = 2;
  seed_generators(g, 42);
  std::vector<std::int32_t> perm(static_cast<std::size_t>(state.range(0)));
  PermutationScratch scratch;
  for (auto _ : state) {
    random_permutation(g, static_cast<std::int32_t>(perm.size()), perm, scratch);
    benchmark::DoNotOptimize(perm.data());
  }
  // An item is a whole permutation, so with Arg(1000) one item covers 1000 entries.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomPermutation)->Arg(1000);

void BM_LogGamma(benchmark::State& state) {
  double x = 0.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(log_gamma(x));
    // Steps 0.5, 1.25, ... up to 200, then wraps: 267 arguments a cycle, so the time averages over
    // the range.
    x = x < 200 ? x + 0.75 : 0.5;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogGamma);

void BM_MidRanks(benchmark::State& state) {
  std::mt19937 rng(1);
  std::vector<double> values(static_cast<std::size_t>(state.range(0)));
  const bool ties = state.range(1) != 0;
  // The remainder leaves only 0..49, so 1000 values must tie; raw 32-bit draws seldom repeat.
  for (double& v : values) v = ties ? static_cast<double>(rng() % 50) : static_cast<double>(rng());
  std::vector<double> ranks(values.size());
  std::vector<std::uint32_t> scratch;
  for (auto _ : state) {
    mid_ranks(values, ranks, scratch);
    benchmark::DoNotOptimize(ranks.data());
  }
  state.SetLabel(ties ? "with ties" : "distinct");
}
BENCHMARK(BM_MidRanks)->Args({1000, 0})->Args({1000, 1});

}  // namespace
