#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/clock.hpp"
#include "frame/state.hpp"
#include "goodness_of_fit/chisq_exact.hpp"
#include "goodness_of_fit/chisq_mc.hpp"
#include "kernel/generators.hpp"
#include "support.hpp"
#include "tarvik/api.h"

namespace {

using namespace tarvik;
using Vector = std::vector<double>;

Vector equal(std::size_t k) { return Vector(k, 1.0 / static_cast<double>(k)); }

// Proportions in the ratios given, scaled to sum 1.
Vector ratios(const Vector& r) {
  double total = 0;
  for (double x : r) total += x;
  Vector p;
  for (double x : r) p.push_back(x / total);
  return p;
}

// Benford's first-digit law over the digits 1..9.
Vector benford() {
  Vector r;
  for (int d = 1; d <= 9; ++d) r.push_back(std::log10(1.0 + 1.0 / d));
  return ratios(r);
}

// Square roots of 1..k, scaled to sum 1: no two share a ratio but 1:2:3.
Vector roots(int k) {
  Vector r;
  for (int i = 1; i <= k; ++i) r.push_back(std::sqrt(static_cast<double>(i)));
  return ratios(r);
}

struct ExactCase {
  const char* name;
  Vector observed, proportions;
  bool depth_first = false;  // also time the depth-first search
};

// The sizes people bring to the exact test, each with an observed statistic
// near the usual critical values (the search's work grows with it).
const ExactCase kExactCases[] = {
    {"k8_n100_equal", {9, 17, 12, 8, 15, 11, 18, 10}, equal(8), true},
    {"k10_n37_equal", {2, 4, 1, 6, 3, 5, 8, 1, 3, 4}, equal(10), true},
    {"k8_n49_descending",
     {9, 7, 9, 4, 6, 2, 3, 1},
     {0.22, 0.18, 0.16, 0.13, 0.11, 0.09, 0.07, 0.04},
     true},
    {"k12_n60_equal", {1, 9, 5, 2, 8, 3, 10, 5, 4, 6, 2, 5}, equal(12)},
    {"k12_n60_ratios_1to4",
     {0, 5, 1, 7, 1, 6, 10, 3, 8, 12, 4, 3},
     ratios({1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4})},
    {"k20_n100_equal", {1, 9, 5, 2, 8, 3, 10, 5, 4, 6, 2, 7, 5, 9, 3, 4, 6, 1, 5, 5}, equal(20)},
    {"k20_n100_ratios_1to4",
     {0, 4, 1, 3, 2, 7, 2, 4, 6, 1, 3, 9, 6, 8, 4, 14, 4, 8, 10, 4},
     ratios({1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4})},
    {"k6_n1000_equal", {150, 180, 160, 175, 145, 190}, equal(6)},
    {"k6_n1000_distinct", {100, 105, 135, 195, 200, 265}, {0.08, 0.12, 0.15, 0.18, 0.21, 0.26}},
    // Proportions without common ratios give few equal partial statistics:
    // the states are nearly as many as the partial vectors left open.
    {"k6_n1000_irrational",
     {120, 130, 160, 170, 190, 230},
     ratios({1, std::sqrt(2.0), std::sqrt(3.0), 2, std::sqrt(5.0), std::sqrt(6.0)})},
    {"k12_n60_irrational",
     {3, 4, 2, 5, 6, 4, 7, 5, 6, 4, 8, 6},
     ratios({1, std::sqrt(2.0), std::sqrt(3.0), 2, std::sqrt(5.0), std::sqrt(6.0), std::sqrt(7.0),
             std::sqrt(8.0), 3, std::sqrt(10.0), std::sqrt(11.0), std::sqrt(12.0)})},
    {"k20_n100_irrational",
     {2, 3, 2, 4, 3, 5, 4, 6, 4, 5, 6, 5, 7, 5, 6, 7, 6, 5, 8, 7},
     ratios({1, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 2.0, 2.1, 2.2, 2.3, 2.4, 2.5, 2.6,
             2.7, 2.8, 2.9})},
    // Vectors drawn under the proportions, p = 0.20, 0.023 and 0.17.
    {"k12_n60_roots_p0.20", {1, 0, 3, 4, 7, 9, 10, 4, 3, 7, 5, 7}, roots(12)},
    {"k12_n60_roots_p0.023", {0, 2, 2, 6, 5, 0, 10, 10, 5, 4, 12, 4}, roots(12)},
    {"k14_n60_roots_p0.17", {0, 2, 2, 2, 5, 4, 0, 7, 11, 4, 5, 7, 7, 4}, roots(14)},
    {"k9_n100_benford", {36, 17, 7, 10, 9, 5, 4, 8, 4}, benford()},
    {"k9_n200_benford", {52, 41, 19, 20, 19, 13, 13, 12, 11}, benford()},
};

// Seconds a run may take before it is reported as timed out.
double exact_limit() {
  const char* env = std::getenv("TARVIK_BENCH_LIMIT");
  return env ? std::atof(env) : 60.0;
}

void BM_ChisqExact(benchmark::State& state, const ExactCase& c, gof::FitMethod method) {
  double record[2] = {exact_limit(), 0};
  frame::Budget budget(record);
  gof::ExactFit fit;
  for (auto _ : state) {
    budget.start();
    fit = gof::chisq_exact(c.observed, c.proportions, budget, method);
    benchmark::ClobberMemory();
  }
  state.counters["p_value"] = fit.p_value;
  state.counters["subtrees"] = fit.subtrees;
  state.counters["timed_out"] = fit.ending.end == frame::End::time_limit ? 1 : 0;
}

// The native call on the same input, its exact method: beside BM_ChisqExact.
void BM_ChisqExactNative(benchmark::State& state, const ExactCase& c) {
  tarvik_options options;
  tarvik_options_init(&options);
  options.method = TARVIK_METHOD_EXACT;
  options.time_limit = exact_limit();
  // Proportions off 1 by rounding only; the native call takes them as they are.
  options.rescale_proportions = 1;
  tarvik_result r;
  tarvik_result_init(&r);
  for (auto _ : state) {
    tarvik_chisquare(c.observed.data(), c.proportions.data(), c.observed.size(), &options, &r);
    benchmark::ClobberMemory();
  }
  state.counters["p_value"] = r.pvalue;
  state.counters["subtrees"] = r.subtrees_accepted;
  state.counters["timed_out"] = r.status == TARVIK_TIME_LIMIT ? 1 : 0;
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const ExactCase& c : kExactCases) {
    benchmark::RegisterBenchmark((std::string("BM_ChisqExact/") + c.name).c_str(), BM_ChisqExact, c,
                                 gof::FitMethod::merged_states)
        ->Unit(benchmark::kMillisecond);
  }
  for (const ExactCase& c : kExactCases) {
    benchmark::RegisterBenchmark((std::string("BM_ChisqExactNative/") + c.name).c_str(),
                                 BM_ChisqExactNative, c)
        ->Unit(benchmark::kMillisecond);
  }
  for (const ExactCase& c : kExactCases) {
    if (!c.depth_first) continue;
    benchmark::RegisterBenchmark((std::string("BM_ChisqExactDepthFirst/") + c.name).c_str(),
                                 BM_ChisqExact, c, gof::FitMethod::depth_first)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

// Draws per second: k categories, 10 k trials per vector.
void BM_ChisqMc(benchmark::State& state) {
  const auto k = static_cast<std::size_t>(state.range(0));
  std::vector<double> observed(k, 10.0), p(k, 1.0 / static_cast<double>(k));
  observed[0] = 14;
  observed[1] = 6;
  kernel::Generators g = bench::seeded_mt();
  double record[2] = {1e9, 0};
  frame::Budget budget(record);
  budget.start();
  constexpr std::int32_t kDraws = 1000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gof::chisq_mc(g, observed, p, kDraws, budget).extreme);
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_ChisqMc)->Arg(6)->Arg(100);

tarvik_options monte_carlo(std::uint64_t draws) {
  tarvik_options options;
  tarvik_options_init(&options);
  options.method = TARVIK_METHOD_MONTE_CARLO;
  options.draws = draws;
  options.seed = 1;
  return options;
}

// The native call's Monte Carlo method on the same input and draws: each
// category's trials by one binomial deviate rather than one uniform a trial.
void BM_ChisqMcNative(benchmark::State& state) {
  const auto k = static_cast<std::size_t>(state.range(0));
  std::vector<double> observed(k, 10.0);
  observed[0] = 14;
  observed[1] = 6;
  constexpr std::uint64_t kDraws = 1000;
  const tarvik_options options = monte_carlo(kDraws);
  tarvik_result r;
  tarvik_result_init(&r);
  for (auto _ : state) {
    tarvik_chisquare(observed.data(), nullptr, k, &options, &r);
    benchmark::DoNotOptimize(r.exceedances);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kDraws));
}
BENCHMARK(BM_ChisqMcNative)->Arg(6)->Arg(100);

// 100 draws of the counts [2147483647, 1, 1]: a legacy draw spends
// a uniform on each of the 2^31 trials (seconds), a native one two deviates.
void BM_ChisqMcNativeHugeTotal(benchmark::State& state) {
  const double observed[] = {2147483647, 1, 1};
  const tarvik_options options = monte_carlo(100);
  tarvik_result r;
  tarvik_result_init(&r);
  for (auto _ : state) {
    tarvik_chisquare(observed, nullptr, 3, &options, &r);
    benchmark::DoNotOptimize(r.exceedances);
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ChisqMcNativeHugeTotal)->Unit(benchmark::kMillisecond);

}  // namespace
