// Fisher's exact test by the network algorithm on tables that take from a
// millisecond to seconds: time per table.
#include <benchmark/benchmark.h>

#include <vector>

#include "tarvik.h"

namespace {

struct Case {
  const char* name;
  int rows, cols;
  std::vector<double> table;  // column by column
};

const Case kCases[] = {
    {"2x15_N459_sparse", 2, 15, {0, 38, 0, 28, 0, 35, 1, 35, 2, 32, 0, 23, 1, 20, 1, 33, 2, 20, 2, 34,
                                 1, 27, 2, 23, 1, 20, 0, 20, 2, 37}},
    {"2x20_N475_sparse", 2, 20, {0, 17, 0, 26, 0, 24, 1, 21, 0, 20, 1, 27, 1, 29, 1, 16, 0, 26, 1, 25,
                                 1, 28, 0, 20, 0, 22, 0, 20, 1, 20, 0, 26, 0, 29, 1, 26, 1, 26, 1, 20}},
    {"2x30_N883_sparse", 2, 30, {0, 29, 0, 32, 1, 24, 0, 22, 0, 32, 1, 21, 0, 36, 1, 28, 0, 23, 1, 26,
                                 0, 40, 1, 28, 0, 25, 1, 29, 1, 22, 1, 32, 0, 25, 0, 35, 1, 22, 1, 20,
                                 1, 38, 1, 36, 0, 33, 1, 39, 1, 33, 1, 25, 0, 29, 1, 21, 0, 21, 1, 40}},
    {"2x15_N182", 2, 15, {1, 0, 18, 12, 15, 12, 3, 3, 5, 4, 7, 0, 19, 2, 20, 16, 1, 0, 1, 0,
                          17, 9, 5, 2, 14, 9, 1, 0, 2, 6}},
    {"3x8_N40", 3, 8, {0, 0, 1, 2, 1, 6, 2, 1, 5, 0, 2, 0, 0, 1, 5, 1, 0, 2, 0, 3, 3, 1, 0, 4}},
    {"3x8_N60", 3, 8, {4, 5, 6, 5, 3, 6, 1, 0, 0, 1, 0, 0, 3, 4, 1, 3, 4, 4, 2, 4, 3, 0, 0, 3}},
    {"4x6_N40", 4, 6, {1, 0, 0, 0, 0, 2, 0, 1, 3, 0, 2, 0, 3, 5, 1, 6, 2, 7, 2, 6, 1, 0, 0, 0}},
    {"4x6_N60", 4, 6, {5, 3, 2, 0, 1, 0, 0, 0, 11, 7, 2, 5, 1, 0, 0, 0, 0, 1, 1, 0, 7, 6, 7, 2}},
    {"5x5_N60", 5, 5, {3, 1, 2, 3, 3, 3, 0, 1, 2, 5, 4, 1, 3, 2, 1, 4, 1, 0, 4, 7, 3, 1, 2, 1, 3}},
    {"5x5_N80", 5, 5, {4, 4, 6, 6, 11, 9, 7, 7, 5, 10, 1, 2, 5, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0}},
    {"5x5_N100", 5, 5, {6, 1, 4, 4, 3, 1, 1, 0, 0, 0, 12, 5, 15, 3, 16, 1, 0, 0, 0, 0, 5, 4, 7, 4, 9}},
};

void BM_Fexact(benchmark::State& state, const Case* c) {
  const double nrow = c->rows, ncol = c->cols, expected = 0, percent = 80, minimum = 1;
  const double workspace = 2000000;
  double observed = 0, p_value = 0, status = 0;
  char message[1024];
  for (auto _ : state) {
    double budget[2] = {100, 0};
    fexact(&nrow, &ncol, c->table.data(), &nrow, &expected, &percent, &minimum, &observed, &p_value,
           &workspace, budget, nullptr, &status, message);
    benchmark::DoNotOptimize(p_value);
  }
  if (status != 0) state.SkipWithError(message);
  state.counters["p_value"] = p_value;
}

const bool registered = [] {
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark(c.name, BM_Fexact, &c)->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
