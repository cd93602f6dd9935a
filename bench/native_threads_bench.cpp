// Native Monte Carlo calls from many host threads at once: nothing is
// shared between calls, so the throughput should grow with the threads up
// to the cores. Each benchmark thread makes the same call; compare the
// items per second of 16 threads with those of one.
#include <benchmark/benchmark.h>

#include <vector>

#include "tarvik/api.h"

namespace {

const std::vector<double> kPooled = {3.1, 1.4, 4.1, 1.5, 5.9, 2.6, 5.3, 5.8, 9.7, 9.3, 2.3, 8.4,
                                     6.2, 6.4, 3.3, 8.3, 2.7, 9.5, 0.2, 8.8, 4.1, 9.7, 1.6, 9.3};
const std::vector<std::size_t> kSizes = {8, 8, 8};

void BM_KruskalMonteCarloPerThread(benchmark::State& state) {
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = TARVIK_METHOD_MONTE_CARLO;
  o.draws = 20000;
  o.seed = static_cast<std::uint64_t>(state.thread_index());
  tarvik_result r;
  tarvik_result_init(&r);
  for (auto _ : state) {
    if (tarvik_kruskal(kPooled.data(), kSizes.data(), kSizes.size(), &o, &r) != TARVIK_OK) {
      state.SkipWithError(r.message);
      break;
    }
    benchmark::DoNotOptimize(r.pvalue);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KruskalMonteCarloPerThread)->Threads(1)->Threads(16)->UseRealTime();

}  // namespace
