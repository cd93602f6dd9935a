#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "frame/budget.hpp"
#include "kernel/generators.hpp"
#include "rank_tests/mann_whitney.hpp"
#include "support.hpp"
#include "tarvik.h"
#include "tarvik/api.h"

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

// A budget that never runs out.
frame::Budget unlimited() { return frame::Budget(1e9, frame::kWorkingMemoryCeiling); }

void run(benchmark::State& state, const std::vector<double>& first,
         const std::vector<double>& second, MannWhitneyMethod method) {
  double arrangements = 0;
  for (auto _ : state) {
    frame::Budget budget = unlimited();
    const rank_tests::MannWhitneyExact exact =
        rank_tests::mann_whitney_exact(first, second, method, budget);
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
  constexpr std::int32_t kDraws = 100;
  const double w = static_cast<double>(first.size() * (first.size() + 1) / 2) + 3;
  for (auto _ : state) {
    frame::Budget budget = unlimited();
    benchmark::DoNotOptimize(
        rank_tests::mann_whitney_mc(g, first, second, w, kDraws, budget).tallies.upper);
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_MwMc)->Arg(10)->Arg(500);

// --- The two faces, call for call -------------------------------------------

// Arguments of the face benchmarks: n per sample, and 0 for untied samples
// (W near E) or the number of distinct values of tied ones.
void face_samples(const benchmark::State& state, std::vector<double>& first,
                  std::vector<double>& second) {
  const auto n = static_cast<std::size_t>(state.range(0));
  if (state.range(1) == 0) {
    make_samples(n, 0, first, second);
  } else {
    make_tied_samples(n, static_cast<int>(state.range(1)), first, second);
  }
}

void BM_MwExactLegacy(benchmark::State& state) {
  std::vector<double> first, second;
  face_samples(state, first, second);
  const double n1 = static_cast<double>(first.size()), n2 = static_cast<double>(second.size());
  const double counting = 0;
  double results[4], budget[2] = {1e9, 0}, status = 0;
  char message[1024];
  for (auto _ : state) {
    mw_exact(first.data(), second.data(), &n1, &n2, &counting, results, budget, &status, message);
    benchmark::DoNotOptimize(results[3]);
  }
}

// The native call with these options, as often as the state asks.
tarvik_result run_native(benchmark::State& state, const std::vector<double>& first,
                         const std::vector<double>& second, const tarvik_options& o) {
  tarvik_result r;
  tarvik_result_init(&r);
  for (auto _ : state) {
    tarvik_mannwhitneyu(first.data(), first.size(), second.data(), second.size(), &o, &r);
    benchmark::DoNotOptimize(r.pvalue);
  }
  if (r.status != TARVIK_OK) state.SkipWithError(r.message);
  return r;
}

void BM_MwExactNative(benchmark::State& state) {
  std::vector<double> first, second;
  face_samples(state, first, second);
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = TARVIK_METHOD_EXACT;
  run_native(state, first, second, o);
}

#define TARVIK_FACE_CASES(bench)                                                              \
  BENCHMARK(bench)                                                                            \
      ->Args({5, 0})                                                                          \
      ->Args({10, 0})                                                                         \
      ->Args({50, 0})                                                                         \
      ->Args({200, 0})                                                                        \
      ->Args({500, 0})                                                                        \
      ->Args({20, 4})                                                                         \
      ->Args({100, 10})                                                                       \
      ->Args({300, 10})                                                                       \
      ->Args({200, 100})                                                                      \
      ->Unit(benchmark::kMicrosecond)
TARVIK_FACE_CASES(BM_MwExactLegacy);
TARVIK_FACE_CASES(BM_MwExactNative);

// 10000 draws a call. Argument: n per sample.
constexpr std::int32_t kFaceDraws = 10000;

void BM_MwMcLegacy(benchmark::State& state) {
  std::vector<double> first, second;
  make_samples(static_cast<std::size_t>(state.range(0)), 1, first, second);
  const double n1 = static_cast<double>(first.size()), n2 = static_cast<double>(second.size());
  const double w = n1 * (n1 + 1) / 2 + 3, draws = kFaceDraws, seed = 5, ignored = 0, mt = 2;
  randtype(&mt);
  double results[4], budget[2] = {1e9, 0}, status = 0;
  char message[1024];
  for (auto _ : state) {
    mw_mc(first.data(), second.data(), &w, &n1, &n2, &ignored, results, &draws, &seed, budget,
          &status, message);
    benchmark::DoNotOptimize(results[0]);
  }
  state.SetItemsProcessed(state.iterations() * kFaceDraws);
}

void BM_MwMcNative(benchmark::State& state) {
  std::vector<double> first, second;
  make_samples(static_cast<std::size_t>(state.range(0)), 1, first, second);
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = TARVIK_METHOD_MONTE_CARLO;
  o.draws = kFaceDraws;
  o.seed = 5;
  tarvik_result r;
  tarvik_result_init(&r);
  for (auto _ : state) {
    tarvik_mannwhitneyu(first.data(), first.size(), second.data(), second.size(), &o, &r);
    benchmark::DoNotOptimize(r.pvalue);
  }
  state.SetItemsProcessed(state.iterations() * kFaceDraws);
}
BENCHMARK(BM_MwMcLegacy)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MwMcNative)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

// Past the legacy limit: 600 vs 600 by the native face, exact (untied, and
// ties with few distinct values) and auto where a tie among distinct values
// passes the memory ceiling. Arguments as for the faces (1 distinct value:
// one tie among untied values), then the method and the memory limit in GiB.
void BM_MwNativeLarge(benchmark::State& state) {
  std::vector<double> first, second;
  if (state.range(1) == 1) {
    make_samples(static_cast<std::size_t>(state.range(0)), 0, first, second);
    first[5] = 1;  // one tie among distinct values
  } else {
    face_samples(state, first, second);
  }
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = static_cast<int>(state.range(2));
  o.memory_limit = static_cast<std::uint64_t>(state.range(3)) << 30;  // 0: the default
  const tarvik_result r = run_native(state, first, second, o);
  state.SetLabel(r.method == TARVIK_METHOD_EXACT ? "exact" : "Monte Carlo");
}
BENCHMARK(BM_MwNativeLarge)
    ->Args({600, 0, TARVIK_METHOD_EXACT, 0})
    ->Args({600, 1, TARVIK_METHOD_AUTO, 0})
    ->Args({800, 0, TARVIK_METHOD_EXACT, 0})
    ->Unit(benchmark::kMillisecond);
// Ties past the default memory ceiling, given 2 GiB: seconds a call.
BENCHMARK(BM_MwNativeLarge)
    ->Args({600, 10, TARVIK_METHOD_EXACT, 2})
    ->Args({600, 1, TARVIK_METHOD_EXACT, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
