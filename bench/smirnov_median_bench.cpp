#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "frame/call.hpp"
#include "frame/clock.hpp"
#include "kernel/generators.hpp"
#include "median_test/mb_exact.hpp"
#include "median_test/median_test.hpp"
#include "smirnov/ks_distance.hpp"
#include "smirnov/psmirnov.hpp"
#include "tarvik.h"
#include "tarvik/api.h"
#include "support.hpp"

namespace {

using namespace tarvik;

// P(D < d) at d near the 5% point, where a two-sample test is decided: by the
// band walk the entry uses, and by the row recurrence over every lattice
// point that it replaced.
double five_percent_point(std::int32_t m, std::int32_t n) {
  return 1.36 * std::sqrt((static_cast<double>(m) + n) / (static_cast<double>(m) * n));
}

void BM_Psmirnov2x(benchmark::State& state) {
  const auto m = static_cast<std::int32_t>(state.range(0));
  const auto n = static_cast<std::int32_t>(state.range(1));
  const double d = five_percent_point(m, n);
  double p = 0;
  for (auto _ : state) {
    p = smirnov::psmirnov2x(d, m, n);
    benchmark::ClobberMemory();
  }
  state.SetLabel("1 - P = " + std::to_string(1 - p));
}
// The sizes at which the exact walks are timed, legacy and native alike.
void walk_sizes(benchmark::internal::Benchmark* b) {
  for (const auto& [m, n] : {std::pair{10, 10}, {100, 100}, {1000, 1000}, {1000, 1007},
                             {2500, 2500}, {5000, 5000}, {10, 10000}, {100000, 100000}}) {
    b->Args({m, n});
  }
  b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_Psmirnov2x)->Apply(walk_sizes);

void BM_Psmirnov2xRows(benchmark::State& state) {
  const auto m = static_cast<std::int32_t>(state.range(0));
  const auto n = static_cast<std::int32_t>(state.range(1));
  const double d = five_percent_point(m, n);
  double p = 0;
  for (auto _ : state) {
    p = smirnov::psmirnov2x_rows(d, m, n);
    benchmark::ClobberMemory();
  }
  state.SetLabel("1 - P = " + std::to_string(1 - p));
}
BENCHMARK(BM_Psmirnov2xRows)
    ->Args({1000, 1000})
    ->Args({1000, 1007})
    ->Args({2500, 2500})
    ->Args({5000, 5000})
    ->Args({10, 10000})
    ->Unit(benchmark::kMillisecond);

// Draws per second on a pool of 1000 values in two samples of 500.
void BM_KsMcDraws(benchmark::State& state) {
  const auto distinct = static_cast<std::size_t>(state.range(0));
  std::vector<double> data(1000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<double>((i * 7919) % distinct);
  std::vector<double> table(distinct);
  std::iota(table.begin(), table.end(), 0.0);
  smirnov::KsInput input{data, table, 500, 500, 0};
  kernel::Generators g = bench::seeded_mt();
  constexpr std::int64_t kDraws = 100;
  for (auto _ : state) {
    frame::Budget budget(INFINITY, frame::kWorkingMemoryCeiling);
    benchmark::DoNotOptimize(smirnov::ks_monte_carlo(input, kDraws, g, budget).extreme);
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
  state.SetLabel("draws/s; " + std::to_string(distinct) + " distinct values");
}
BENCHMARK(BM_KsMcDraws)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

// Two samples spread alike over [0, 2 m n), x odd and y even (never tied),
// y shifted so that D is near d.
struct KsSamples {
  std::vector<double> x, y;
};

KsSamples ks_samples(std::int32_t m, std::int32_t n, double d) {
  KsSamples s;
  const double mn = static_cast<double>(m) * n;
  const double shift = 2 * std::round(d * mn);
  for (std::int32_t k = 0; k < m; ++k) s.x.push_back(2.0 * k * n + 1);
  for (std::int32_t k = 0; k < n; ++k) s.y.push_back(2.0 * k * m + shift);
  // In no particular order, as data come.
  std::mt19937_64 shuffle(7);
  std::shuffle(s.x.begin(), s.x.end(), shuffle);
  std::shuffle(s.y.begin(), s.y.end(), shuffle);
  return s;
}

tarvik_options ks_options(int method, int alternative, std::uint64_t draws = 0) {
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = method;
  o.alternative = alternative;
  o.draws = draws;
  return o;
}

// The native exact test from the data, near the 5% point: sorting, the
// statistic and the walk, against what a caller of the legacy face does for
// the same two-sided p-value (the same sort and statistic, then
// 1 - psmirnov2x; BM_Psmirnov2x times the walk alone).
double native_pvalue(const KsSamples& s, const tarvik_options& o) {
  tarvik_result r;
  tarvik_result_init(&r);
  tarvik_ks_2samp(s.x.data(), s.x.size(), s.y.data(), s.y.size(), &o, &r);
  return r.pvalue;
}

double legacy_pvalue(const KsSamples& s) {
  const auto m = static_cast<double>(s.x.size()), n = static_cast<double>(s.y.size());
  std::vector<double> a = s.x, b = s.y;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  double d = 0;
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    const double v = j == b.size() || (i < a.size() && a[i] < b[j]) ? a[i] : b[j];
    while (i < a.size() && a[i] == v) ++i;
    while (j < b.size() && b[j] == v) ++j;
    d = std::max(d, std::fabs(static_cast<double>(i) / m - static_cast<double>(j) / n));
  }
  double below = 0;
  psmirnov2x(&d, &m, &n, &below);
  return 1 - below;
}

void label_pvalue(benchmark::State& state, double p) {
  char label[48];
  std::snprintf(label, sizeof label, "p = %.4g", p);
  state.SetLabel(label);
}

void native_exact(benchmark::State& state, const KsSamples& s, int alternative) {
  const tarvik_options o = ks_options(TARVIK_METHOD_EXACT, alternative);
  double p = 0;
  for (auto _ : state) {
    p = native_pvalue(s, o);
    benchmark::ClobberMemory();
  }
  label_pvalue(state, p);
}

KsSamples at_five_percent(const benchmark::State& state) {
  const auto m = static_cast<std::int32_t>(state.range(0));
  const auto n = static_cast<std::int32_t>(state.range(1));
  return ks_samples(m, n, five_percent_point(m, n));
}

void BM_KsNativeExact(benchmark::State& state) {
  native_exact(state, at_five_percent(state), TARVIK_TWO_SIDED);
}
BENCHMARK(BM_KsNativeExact)->Apply(walk_sizes);

// One-sided: the walk covers the lattice on the side that cannot be reached.
void BM_KsNativeExactGreater(benchmark::State& state) {
  native_exact(state, at_five_percent(state), TARVIK_GREATER);
}
BENCHMARK(BM_KsNativeExactGreater)->Args({1000, 1000})->Args({5000, 5000})->Unit(benchmark::kMillisecond);

void BM_KsLegacyExactFromData(benchmark::State& state) {
  const KsSamples s = at_five_percent(state);
  double p = 0;
  for (auto _ : state) {
    p = legacy_pvalue(s);
    benchmark::ClobberMemory();
  }
  label_pvalue(state, p);
}
BENCHMARK(BM_KsLegacyExactFromData)->Apply(walk_sizes);

// The two of them in one run, a batch of each in turn, so that a busy
// machine slows both alike: per call the least time of either over the
// batches, and native over legacy, the figure that must stay below 1.1.
void BM_KsNativeOverLegacy(benchmark::State& state) {
  const KsSamples s = at_five_percent(state);
  const tarvik_options o = ks_options(TARVIK_METHOD_EXACT, TARVIK_TWO_SIDED);
  const std::size_t batch = std::max<std::size_t>(1, 20000 / (s.x.size() + s.y.size()));
  auto per_call = [batch](auto&& call) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t k = 0; k < batch; ++k) {
      benchmark::DoNotOptimize(call());
      benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / static_cast<double>(batch);
  };
  double native = INFINITY, legacy = INFINITY;
  for (auto _ : state) {
    native = std::min(native, per_call([&] { return native_pvalue(s, o); }));
    legacy = std::min(legacy, per_call([&] { return legacy_pvalue(s); }));
  }
  state.counters["native_us"] = native * 1e6;
  state.counters["legacy_us"] = legacy * 1e6;
  state.counters["ratio"] = native / legacy;
}
BENCHMARK(BM_KsNativeOverLegacy)->Apply(walk_sizes);

// A far tail: two-sided p near 1e-51 (400 x 400) and 1e-284 (1000 x 1000).
void BM_KsNativeExactFarTail(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  native_exact(state, ks_samples(n, n, static_cast<double>(state.range(1)) / 1000),
               TARVIK_TWO_SIDED);
}
BENCHMARK(BM_KsNativeExactFarTail)->Args({400, 527})->Args({1000, 760})->Unit(benchmark::kMillisecond);

// 1024 Monte Carlo draws per call on the pool of BM_KsMcDraws: the legacy
// entry (one alternative) against the native call (all three at once).
std::vector<double> ks_mc_pool(std::size_t distinct) {
  std::vector<double> data(1000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<double>((i * 7919) % distinct);
  return data;
}

void BM_KsMcLegacyCall(benchmark::State& state) {
  const auto distinct = static_cast<std::size_t>(state.range(0));
  const std::vector<double> data = ks_mc_pool(distinct);
  std::vector<double> table(distinct);
  std::iota(table.begin(), table.end(), 0.0);
  const double n1 = 500, n2 = 500, a = static_cast<double>(distinct), alternative = 0;
  const double draws = 1024, seed = 1, mt = 2;
  randtype(&mt);
  double results[2], status = 0;
  char message[TARVIK_MESSAGE_SIZE];
  for (auto _ : state) {
    double record[2] = {1e9, 0};
    ks_mc(data.data(), &n1, &n2, table.data(), &a, &alternative, results, &draws, &seed, record,
          &status, message);
  }
  state.SetItemsProcessed(state.iterations() * 1024);
  state.SetLabel("draws/s; " + std::to_string(distinct) + " distinct values");
}
BENCHMARK(BM_KsMcLegacyCall)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_KsMcNativeCall(benchmark::State& state) {
  const auto distinct = static_cast<std::size_t>(state.range(0));
  const std::vector<double> data = ks_mc_pool(distinct);
  tarvik_options o = ks_options(TARVIK_METHOD_MONTE_CARLO, TARVIK_TWO_SIDED, 1024);
  o.seed = 1;
  tarvik_result r;
  for (auto _ : state) {
    tarvik_result_init(&r);
    tarvik_ks_2samp(data.data(), 500, data.data() + 500, 500, &o, &r);
  }
  state.SetItemsProcessed(state.iterations() * 1024);
  state.SetLabel("draws/s; " + std::to_string(distinct) + " distinct values");
}
BENCHMARK(BM_KsMcNativeCall)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

// 1000 observations in four groups, for the Monte Carlo tests.
std::vector<double> mc_observations() {
  std::vector<double> data(1000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<double>((i * 7919) % 1000);
  return data;
}

// Draws per second of the entry on 1000 observations in four groups.
void BM_MbMcDraws(benchmark::State& state) {
  const std::vector<double> data = mc_observations();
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

// The same through the native call.
void BM_MbMcDrawsNative(benchmark::State& state) {
  const std::vector<double> data = mc_observations();
  const std::vector<std::size_t> sizes = {250, 250, 250, 250};
  tarvik_options options;
  tarvik_options_init(&options);
  options.method = TARVIK_METHOD_MONTE_CARLO;
  options.draws = 100;
  options.seed = 1;
  tarvik_result result;
  for (auto _ : state) {
    tarvik_result_init(&result);
    tarvik_median_test(data.data(), sizes.data(), sizes.size(), TARVIK_TIES_BELOW, nullptr,
                       &options, &result);
  }
  state.SetItemsProcessed(state.iterations() * 100);
  state.SetLabel("draws/s");
}
BENCHMARK(BM_MbMcDrawsNative)->Unit(benchmark::kMillisecond);

// k groups of n distinct values, group j shifted up by j * shift / sqrt(k n)
// (shift in hundredths): 0.65 puts the p-value near 0.05, larger shifts far
// into the tail, where the walk carries more states.
std::vector<double> shifted_groups(const benchmark::State& state) {
  const auto k = static_cast<std::size_t>(state.range(0));
  const auto n = static_cast<std::size_t>(state.range(1));
  const double shift =
      static_cast<double>(state.range(2)) / 100 / std::sqrt(static_cast<double>(n * k));
  std::vector<double> data;
  for (std::size_t j = 0; j < k; ++j) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t hash = ((i * k + j) * 2654435761U) % 1000003U;
      data.push_back(static_cast<double>(hash) / 1000003.0 + static_cast<double>(j) * shift);
    }
  }
  return data;
}

// (k, n, shift) for both faces of the exact test.
void exact_cases(benchmark::internal::Benchmark* b) {
  for (const auto& args : std::vector<std::vector<std::int64_t>>{
           {4, 8, 65}, {10, 20, 65}, {10, 100, 65}, {10, 100, 100}, {10, 100, 200}, {2, 5000, 300},
           {3, 3000, 100}, {4, 2500, 300}}) {
    b->Args(args);
  }
}

void label_p(benchmark::State& state, double p) {
  char label[32];
  std::snprintf(label, sizeof label, "p = %.3g", p);
  state.SetLabel(label);
}

void BM_MbExact(benchmark::State& state) {
  const std::vector<double> data = shifted_groups(state);
  const std::vector<double> sizes(static_cast<std::size_t>(state.range(0)),
                                  static_cast<double>(state.range(1)));
  const double groups = static_cast<double>(sizes.size()), ignored = 0;
  double results[2], record[3] = {1e9, 0, 0}, status = 0;
  char message[TARVIK_MESSAGE_SIZE];
  for (auto _ : state) {
    mb_exact(data.data(), sizes.data(), &groups, &ignored, results, record, &status, message);
    benchmark::ClobberMemory();
  }
  label_p(state, results[0]);
}
BENCHMARK(BM_MbExact)->Apply(exact_cases)->Unit(benchmark::kMillisecond);

// The same through the native call, with its saddle-point weights.
void BM_MbExactNative(benchmark::State& state) {
  const std::vector<double> data = shifted_groups(state);
  const std::vector<std::size_t> sizes(static_cast<std::size_t>(state.range(0)),
                                       static_cast<std::size_t>(state.range(1)));
  tarvik_options options;
  tarvik_options_init(&options);
  options.method = TARVIK_METHOD_EXACT;
  tarvik_result result;
  for (auto _ : state) {
    tarvik_result_init(&result);
    tarvik_median_test(data.data(), sizes.data(), sizes.size(), TARVIK_TIES_BELOW, nullptr,
                       &options, &result);
    benchmark::ClobberMemory();
  }
  label_p(state, result.pvalue);
}
BENCHMARK(BM_MbExactNative)->Apply(exact_cases)->Unit(benchmark::kMillisecond);

// The enumeration the walk replaced, kept as its reference, on the smallest
// of those.
void BM_MbEnumerate(benchmark::State& state) {
  const std::vector<std::int32_t> sizes(4, 8);
  median_test::MedianProblem problem;
  problem.sizes = sizes;
  problem.above = 16;
  problem.total = 32;
  const std::vector<std::int64_t> counts = {2, 3, 5, 6};
  problem.observed = median_test::mb_statistic(counts, sizes, 16, 32);
  const median_test::GroupTerms terms = median_test::group_terms(problem);
  frame::Budget unlimited(INFINITY, frame::kWorkingMemoryCeiling);
  for (auto _ : state) {
    benchmark::DoNotOptimize(median_test::mb_enumerate(terms, unlimited).weight);
  }
}
BENCHMARK(BM_MbEnumerate)->Unit(benchmark::kMillisecond);

}  // namespace
