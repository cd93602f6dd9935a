#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <vector>

#include "frame/state.hpp"
#include "tarvik.h"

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

// k = 3, b = 8: 6^8 = 1679616 combinations.
void BM_FriedmanExact(benchmark::State& state) {
  const std::vector<double> data = sample(24, 2, 1000);
  std::vector<double> row = {1, 2, 3}, table;
  do table.insert(table.end(), row.begin(), row.end());
  while (std::next_permutation(row.begin(), row.end()));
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

constexpr double kDraws = 200;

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

}  // namespace
