#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "frame/state.hpp"
#include "tarvik.h"
#include "tarvik/api.h"

namespace {

struct Status {
  double status = 0;
  std::array<char, TARVIK_MESSAGE_SIZE> message{};
};

std::vector<double> sample(std::size_t n, unsigned seed, int distinct) {
  std::mt19937 rng(seed);
  std::vector<double> values(n);
  for (double& v : values) v = static_cast<double>(rng() % static_cast<unsigned>(distinct));
  return values;
}

// n distinct values in a shuffled order.
std::vector<double> distinct_sample(std::size_t n, unsigned seed) {
  std::vector<double> values(n);
  std::iota(values.begin(), values.end(), 0.0);
  std::shuffle(values.begin(), values.end(), std::mt19937(seed));
  return values;
}

// The sizes the exact tests are asked to answer within a second run with this
// budget, so a slow path shows as a time-out rather than a hang.
constexpr double kTargetBudget = 30;

// Reports a time-out in the label, with the arrangements counted before it.
void label_outcome(benchmark::State& state, const Status& s, const char* what) {
  std::string label = what;
  if (s.status == 7) label += ", timed out";
  state.SetLabel(label);
  state.counters["counted"] = tarvik::frame::state().accum_total;
}

// Native calls by a method: exact within the budget of the legacy runs,
// Monte Carlo with their draws and seed.
constexpr double kDraws = 200;

tarvik_options native_options(int method) {
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = method;
  o.time_limit = kTargetBudget;
  o.draws = static_cast<std::uint64_t>(kDraws);
  o.seed = 11;
  return o;
}

// The same for a native call, with the status where it did not answer.
void label_native(benchmark::State& state, const tarvik_result& r, const char* what) {
  std::string label = what;
  if (r.status != TARVIK_OK) label += std::string(", ") + tarvik_status_name(r.status);
  state.SetLabel(label);
  state.counters["p"] = r.pvalue;
}

// Three groups of five: 756756 assignments.
void BM_KwExact(benchmark::State& state) {
  const std::vector<double> data = sample(15, 1, 1000);
  const std::vector<double> sizes = {5, 5, 5};
  const double k = 3;
  std::array<double, 2> results{}, budget{1e6, 0};
  Status s;
  for (auto _ : state) {
    kw_exact(data.data(), sizes.data(), &k, nullptr, results.data(), budget.data(), &s.status,
             s.message.data());
    benchmark::DoNotOptimize(results);
  }
  state.counters["assignments/s"] = benchmark::Counter(
      tarvik::frame::state().accum_total * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KwExact)->Unit(benchmark::kMillisecond);

// Args: groups, values per group, ties (values 0..4) or not, and a shift of
// each group's values by its index times the last argument (0: the data are
// random, so the observed H is typical of the null hypothesis; a shift gives
// the groups a real difference and p-values of a few per cent, where the
// fewest states settle early).
std::vector<double> kw_sizes_data(const benchmark::State& state) {
  const auto groups = static_cast<std::size_t>(state.range(0));
  const auto size = static_cast<std::size_t>(state.range(1));
  const bool ties = state.range(2) != 0;
  std::vector<double> data =
      ties ? sample(groups * size, 5, 5) : distinct_sample(groups * size, 5);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] += static_cast<double>((i / size) * static_cast<std::size_t>(state.range(3)));
  }
  return data;
}

void BM_KwExactSizes(benchmark::State& state) {
  const auto groups = static_cast<std::size_t>(state.range(0));
  const auto size = static_cast<std::size_t>(state.range(1));
  const bool ties = state.range(2) != 0;
  const std::vector<double> data = kw_sizes_data(state);
  const std::vector<double> sizes(groups, static_cast<double>(size));
  const double k = static_cast<double>(groups);
  std::array<double, 2> results{}, budget{kTargetBudget, 0};
  Status s;
  for (auto _ : state) {
    s.status = 0;
    kw_exact(data.data(), sizes.data(), &k, nullptr, results.data(), budget.data(), &s.status,
             s.message.data());
    benchmark::DoNotOptimize(results);
  }
  label_outcome(state, s, ties ? "ties" : "no ties");
  state.counters["p"] = results[0];
}

// The native call on the same data: tarvik_kruskal, exact.
void BM_KwExactNative(benchmark::State& state) {
  const auto groups = static_cast<std::size_t>(state.range(0));
  const auto size = static_cast<std::size_t>(state.range(1));
  const std::vector<double> data = kw_sizes_data(state);
  const std::vector<std::size_t> sizes(groups, size);
  const tarvik_options o = native_options(TARVIK_METHOD_EXACT);
  tarvik_result r;
  tarvik_result_init(&r);
  for (auto _ : state) {
    tarvik_kruskal(data.data(), sizes.data(), groups, &o, &r);
    benchmark::DoNotOptimize(r);
  }
  label_native(state, r, state.range(2) != 0 ? "ties" : "no ties");
}

// Each size for both faces, one after the other, so that a pair meets the
// same load of the machine.
void register_faces(const char* legacy, void (*legacy_run)(benchmark::State&), const char* native,
                    void (*native_run)(benchmark::State&),
                    const std::vector<std::vector<std::int64_t>>& sizes) {
  for (const auto& args : sizes) {
    benchmark::RegisterBenchmark(legacy, legacy_run)->Args(args)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(native, native_run)->Args(args)->Unit(benchmark::kMillisecond);
  }
}

[[maybe_unused]] const bool kw_registered = [] {
  register_faces("BM_KwExactSizes", BM_KwExactSizes, "BM_KwExactNative", BM_KwExactNative,
                 {{3, 7, 0, 0}, {3, 10, 0, 0}, {3, 10, 1, 0}, {3, 10, 0, 6}, {3, 10, 1, 1},
                  {4, 6, 0, 0}, {4, 6, 1, 0}, {4, 6, 0, 5}, {4, 6, 1, 1}, {2, 50, 0, 0},
                  {2, 50, 1, 0}, {3, 15, 0, 0}, {3, 15, 1, 0}, {5, 5, 0, 0}, {5, 5, 1, 0}});
  return true;
}();

std::vector<double> full_table(int k) {
  std::vector<double> row(static_cast<std::size_t>(k)), table;
  std::iota(row.begin(), row.end(), 1.0);
  do table.insert(table.end(), row.begin(), row.end());
  while (std::next_permutation(row.begin(), row.end()));
  return table;
}

// k = 3, b = 8: 6^8 = 1679616 combinations.
void BM_FriedmanExact(benchmark::State& state) {
  const std::vector<double> data = sample(24, 2, 1000);
  const std::vector<double> table = full_table(3);
  const double b = 8, k = 3;
  std::array<double, 2> results{}, budget{1e6, 0};
  Status s;
  for (auto _ : state) {
    friedman_exact(data.data(), table.data(), &b, &k, nullptr, results.data(), budget.data(),
                   &s.status, s.message.data());
    benchmark::DoNotOptimize(results);
  }
  state.counters["combinations/s"] = benchmark::Counter(
      tarvik::frame::state().accum_total * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FriedmanExact)->Unit(benchmark::kMillisecond);

// Args: k, b, tied blocks (values 0..2 within a block, so most blocks hold a
// tie) or not.
std::vector<double> friedman_sizes_data(const benchmark::State& state) {
  const auto k = static_cast<std::size_t>(state.range(0));
  const auto b = static_cast<unsigned>(state.range(1));
  std::vector<double> data;
  for (unsigned j = 0; j < b; ++j) {
    const auto block = state.range(2) != 0 ? sample(k, 40u + j, 3) : distinct_sample(k, 40u + j);
    data.insert(data.end(), block.begin(), block.end());
  }
  return data;
}

void BM_FriedmanExactSizes(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  const int b = static_cast<int>(state.range(1));
  const bool ties = state.range(2) != 0;
  const std::vector<double> data = friedman_sizes_data(state);
  const std::vector<double> table = full_table(k);
  const double blocks = b, treatments = k;
  std::array<double, 2> results{}, budget{kTargetBudget, 0};
  Status s;
  for (auto _ : state) {
    s.status = 0;
    friedman_exact(data.data(), table.data(), &blocks, &treatments, nullptr, results.data(),
                   budget.data(), &s.status, s.message.data());
    benchmark::DoNotOptimize(results);
  }
  label_outcome(state, s, ties ? "tied blocks" : "no ties");
  state.counters["p"] = results[0];
}

// The native call on the same data: tarvik_friedman, exact, with no table.
void BM_FriedmanExactNative(benchmark::State& state) {
  const auto k = static_cast<std::size_t>(state.range(0));
  const auto b = static_cast<std::size_t>(state.range(1));
  const std::vector<double> data = friedman_sizes_data(state);
  const tarvik_options o = native_options(TARVIK_METHOD_EXACT);
  tarvik_result r;
  tarvik_result_init(&r);
  for (auto _ : state) {
    tarvik_friedman(data.data(), b, k, &o, &r);
    benchmark::DoNotOptimize(r);
  }
  label_native(state, r, state.range(2) != 0 ? "tied blocks" : "no ties");
}

[[maybe_unused]] const bool friedman_registered = [] {
  register_faces("BM_FriedmanExactSizes", BM_FriedmanExactSizes, "BM_FriedmanExactNative",
                 BM_FriedmanExactNative,
                 {{3, 12, 0}, {3, 30, 0}, {3, 30, 1}, {4, 6, 0}, {4, 12, 0}, {4, 12, 1}, {5, 6, 0},
                  {5, 6, 1}, {3, 100, 0}, {3, 200, 0}, {4, 40, 0}, {5, 14, 0}, {4, 25, 0},
                  {5, 10, 0}, {6, 6, 0}});
  return true;
}();

// N = 1000 in four groups of 250, with ties.
void BM_KwMc(benchmark::State& state) {
  const std::vector<double> data = sample(1000, 3, 300);
  const std::vector<double> sizes = {250, 250, 250, 250};
  const double k = 4, seed = 11;
  std::array<double, 2> results{}, budget{1e6, 0};
  Status s;
  tarvik::frame::state().generators.choice = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    kw_mc(data.data(), sizes.data(), &k, nullptr, results.data(), &kDraws, &seed, budget.data(),
          &s.status, s.message.data());
    benchmark::DoNotOptimize(results);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kDraws));
  state.SetLabel(state.range(0) == 1 ? "draws, WELL1024a" : "draws, MT19937-64");
}
BENCHMARK(BM_KwMc)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The native call on the data of BM_KwMc, with as many draws (MT19937-64).
void BM_KwMcNative(benchmark::State& state) {
  const std::vector<double> data = sample(1000, 3, 300);
  const std::vector<std::size_t> sizes = {250, 250, 250, 250};
  const tarvik_options o = native_options(TARVIK_METHOD_MONTE_CARLO);
  tarvik_result r;
  tarvik_result_init(&r);
  for (auto _ : state) {
    tarvik_kruskal(data.data(), sizes.data(), sizes.size(), &o, &r);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kDraws));
  state.SetLabel("draws, MT19937-64");
}
BENCHMARK(BM_KwMcNative)->Unit(benchmark::kMillisecond);

// N = b x k = 1000: 200 blocks of 5 and 100 blocks of 10.
void BM_FriedmanMc(benchmark::State& state) {
  const double k = static_cast<double>(state.range(0));
  const double b = 1000 / k, seed = 11;
  const std::vector<double> data = sample(1000, 4, 20);
  std::array<double, 2> results{}, budget{1e6, 0};
  Status s;
  tarvik::frame::state().generators.choice = 2;
  for (auto _ : state) {
    friedman_mc(data.data(), &b, &k, nullptr, results.data(), &kDraws, &seed, budget.data(),
                &s.status, s.message.data());
    benchmark::DoNotOptimize(results);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kDraws));
  state.SetLabel("draws, MT19937-64");
}
BENCHMARK(BM_FriedmanMc)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

// The native call on the data of BM_FriedmanMc, with as many draws.
void BM_FriedmanMcNative(benchmark::State& state) {
  const auto k = static_cast<std::size_t>(state.range(0));
  const std::vector<double> data = sample(1000, 4, 20);
  const tarvik_options o = native_options(TARVIK_METHOD_MONTE_CARLO);
  tarvik_result r;
  tarvik_result_init(&r);
  for (auto _ : state) {
    tarvik_friedman(data.data(), 1000 / k, k, &o, &r);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kDraws));
  state.SetLabel("draws, MT19937-64");
}
BENCHMARK(BM_FriedmanMcNative)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);


}  // namespace
