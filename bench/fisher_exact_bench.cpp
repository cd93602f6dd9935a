// Fisher's exact test by the network algorithm: time per table, from the
// 2 x 2 call a host makes by the thousand to tables that take seconds. Every
// call gets the host's default workspace (2,000,000 units) and the exact test
// (expected-count threshold 0); the status of the last call is reported, so a
// time-out or a retry shows. Each case runs through the legacy entry
// (fexact/...) and the native call (native/...), and the native 2 x 2 test
// alone at totals from 8 to 2.5e7, one table at a time and many at once,
// and 2 x 3 tables at N = 2e7 natively.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tarvik.h"
#include "tarvik/api.h"

namespace {

struct Case {
  const char* name;
  int rows, cols;
  std::vector<double> table;  // column by column
};

// "even": every count drawn with equal cell probabilities, so the margins are
// near balanced; "sparse": one row holds almost everything.
const Case kCases[] = {
    {"2x2_N8", 2, 2, {3, 1, 1, 3}},
    {"2x2_N200", 2, 2, {61, 39, 43, 57}},
    {"3x3_N20", 3, 3, {2, 1, 3, 0, 4, 2, 3, 1, 4}},
    {"2x15_N459_sparse", 2, 15, {0, 38, 0, 28, 0, 35, 1, 35, 2, 32, 0, 23, 1, 20, 1, 33, 2, 20, 2, 34,
                                 1, 27, 2, 23, 1, 20, 0, 20, 2, 37}},
    {"2x20_N475_sparse", 2, 20, {0, 17, 0, 26, 0, 24, 1, 21, 0, 20, 1, 27, 1, 29, 1, 16, 0, 26, 1, 25,
                                 1, 28, 0, 20, 0, 22, 0, 20, 1, 20, 0, 26, 0, 29, 1, 26, 1, 26, 1, 20}},
    {"2x22_N132_equal_columns", 2, 22, {1, 5, 2, 4, 3, 3, 4, 2, 5, 1, 6, 0, 0, 6, 1, 5, 2, 4, 3, 3, 4, 2,
                                        5, 1, 6, 0, 0, 6, 1, 5, 2, 4, 3, 3, 4, 2, 5, 1, 6, 0, 0, 6, 1, 5}},
    {"2x30_N300_even", 2, 30, {6, 5, 12, 7, 4, 10, 1, 6, 3, 5, 3, 9, 5, 3, 4, 6, 2, 4, 1, 4,
                               7, 3, 5, 5, 4, 5, 4, 5, 11, 4, 2, 4, 5, 8, 5, 4, 5, 7, 3, 5,
                               2, 4, 3, 9, 6, 4, 4, 6, 5, 7, 6, 5, 5, 4, 6, 4, 7, 4, 4, 4}},
    {"2x30_N883_sparse", 2, 30, {0, 29, 0, 32, 1, 24, 0, 22, 0, 32, 1, 21, 0, 36, 1, 28, 0, 23, 1, 26,
                                 0, 40, 1, 28, 0, 25, 1, 29, 1, 22, 1, 32, 0, 25, 0, 35, 1, 22, 1, 20,
                                 1, 38, 1, 36, 0, 33, 1, 39, 1, 33, 1, 25, 0, 29, 1, 21, 0, 21, 1, 40}},
    {"2x30_N883_even", 2, 30, {14, 9, 22, 17, 14, 21, 7, 9, 16, 20, 15, 20, 16, 16, 13, 17, 14, 14, 8, 15,
                               21, 9, 14, 14, 11, 13, 18, 16, 18, 11, 15, 11, 17, 16, 16, 11, 16, 13, 16, 16,
                               19, 18, 12, 18, 12, 12, 9, 16, 16, 19, 16, 15, 12, 11, 15, 16, 16, 22, 9, 11}},
    {"2x15_N182", 2, 15, {1, 0, 18, 12, 15, 12, 3, 3, 5, 4, 7, 0, 19, 2, 20, 16, 1, 0, 1, 0,
                          17, 9, 5, 2, 14, 9, 1, 0, 2, 6}},
    {"3x8_N40", 3, 8, {0, 0, 1, 2, 1, 6, 2, 1, 5, 0, 2, 0, 0, 1, 5, 1, 0, 2, 0, 3, 3, 1, 0, 4}},
    {"3x8_N60", 3, 8, {4, 5, 6, 5, 3, 6, 1, 0, 0, 1, 0, 0, 3, 4, 1, 3, 4, 4, 2, 4, 3, 0, 0, 3}},
    {"3x20_N300_even", 3, 20, {6, 2, 3, 12, 3, 5, 4, 6, 5, 1, 4, 5, 3, 5, 4, 3, 6, 4, 5, 5,
                               8, 4, 6, 4, 2, 7, 7, 1, 4, 5, 7, 5, 4, 5, 7, 9, 4, 10, 4, 4,
                               6, 6, 11, 5, 7, 2, 9, 5, 5, 3, 4, 5, 6, 4, 5, 4, 4, 3, 4, 4}},
    {"4x6_N40", 4, 6, {1, 0, 0, 0, 0, 2, 0, 1, 3, 0, 2, 0, 3, 5, 1, 6, 2, 7, 2, 6, 1, 0, 0, 0}},
    {"4x6_N60", 4, 6, {5, 3, 2, 0, 1, 0, 0, 0, 11, 7, 2, 5, 1, 0, 0, 0, 0, 1, 1, 0, 7, 6, 7, 2}},
    {"5x5_N60", 5, 5, {3, 1, 2, 3, 3, 3, 0, 1, 2, 5, 4, 1, 3, 2, 1, 4, 1, 0, 4, 7, 3, 1, 2, 1, 3}},
    {"5x5_N80", 5, 5, {4, 4, 6, 6, 11, 9, 7, 7, 5, 10, 1, 2, 5, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0}},
    {"5x5_N100", 5, 5, {6, 1, 4, 4, 3, 1, 1, 0, 0, 0, 12, 5, 15, 3, 16, 1, 0, 0, 0, 0, 5, 4, 7, 4, 9}},
    {"5x5_N100_even", 5, 5, {8, 2, 2, 6, 4, 1, 3, 3, 4, 6, 2, 6, 5, 4, 3, 5, 2, 5, 4, 7, 1, 4, 5, 1, 7}},
    {"5x5_N150_even", 5, 5, {11, 5, 2, 8, 5, 2, 5, 6, 10, 7, 2, 8, 9, 8, 4, 6, 3, 6, 7, 10, 2, 5, 6, 3, 10}},
    {"7x7_N60_even", 7, 7, {2, 1, 5, 0, 3, 2, 0, 6, 1, 0, 1, 1, 1, 2, 0, 0, 1, 0, 1, 1, 1, 0, 0, 1, 3,
                            3, 1, 0, 1, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 1, 0, 0, 3, 2, 1, 2, 1, 3, 5}},
    {"7x7_N100_even", 7, 7, {2, 2, 5, 1, 4, 3, 3, 6, 1, 1, 1, 1, 1, 3, 1, 0, 1, 2, 2, 3, 2, 0, 0, 1, 3,
                             4, 1, 1, 1, 2, 3, 2, 4, 0, 4, 1, 1, 1, 2, 1, 1, 3, 4, 2, 1, 3, 1, 3, 5}},
};

void BM_Fexact(benchmark::State& state, const Case* c) {
  const double nrow = c->rows, ncol = c->cols, expected = 0, percent = 80, minimum = 1;
  const double workspace = 2000000;
  double observed = 0, p_value = 0, status = 0;
  char message[1024] = "";
  if (c->table.size() != static_cast<std::size_t>(c->rows * c->cols)) {
    state.SkipWithError("the table does not have rows x cols counts");
    return;
  }
  for (auto _ : state) {
    double budget[2] = {100, 0};
    fexact(&nrow, &ncol, c->table.data(), &nrow, &expected, &percent, &minimum, &observed, &p_value,
           &workspace, budget, nullptr, &status, message);
    benchmark::DoNotOptimize(p_value);
  }
  state.counters["p_value"] = p_value;
  state.counters["status"] = status;
  if (status != 0) state.SetLabel(std::string("status: ") + message);
}

// The native call on the same table, given row by row.
void BM_Native(benchmark::State& state, const Case* c) {
  std::vector<double> by_rows(c->table.size());
  for (int i = 0; i < c->rows; ++i) {
    for (int j = 0; j < c->cols; ++j) {
      by_rows[static_cast<std::size_t>(i * c->cols + j)] = c->table[static_cast<std::size_t>(i + j * c->rows)];
    }
  }
  tarvik_options options;
  tarvik_options_init(&options);
  options.method = TARVIK_METHOD_EXACT;
  tarvik_result r;
  tarvik_result_init(&r);
  for (auto _ : state) {
    tarvik_fisher_exact(by_rows.data(), static_cast<size_t>(c->rows), static_cast<size_t>(c->cols), &options, &r);
    // (DoNotOptimize on a double inside the record lets this compiler keep
    // a stale register for it.)
    benchmark::ClobberMemory();
  }
  state.counters["p_value"] = r.pvalue;
  state.counters["status"] = r.status;
  if (r.status != 0) state.SetLabel(std::string("status: ") + r.message);
}

// 2 x 2 tables of a total near N: balanced margins, the first cell a
// standard deviation or so from its mode (alternately above and below), so
// that both tails take their usual course. Many tables are cycled through.
std::vector<double> tables_2x2(double total, std::size_t count) {
  std::mt19937_64 rng(7);
  std::vector<double> out;
  const double quarter = std::floor(total / 4);
  const double sd = std::sqrt(total) / 4;
  for (std::size_t k = 0; k < count; ++k) {
    const double shift = std::round(sd * (0.5 + static_cast<double>(rng() % 1000) / 1000)) * (k % 2 ? 1 : -1);
    const double a = quarter + shift, b = quarter - shift;
    out.insert(out.end(), {a, b, b, a + static_cast<double>(rng() % 3)});
  }
  return out;
}

void BM_Native2x2(benchmark::State& state) {
  const std::vector<double> tables = tables_2x2(static_cast<double>(state.range(0)), 256);
  tarvik_result r;
  tarvik_result_init(&r);
  std::size_t k = 0;
  for (auto _ : state) {
    tarvik_fisher_exact(tables.data() + 4 * k, 2, 2, nullptr, &r);
    benchmark::ClobberMemory();
    k = (k + 1) % 256;
  }
  state.SetLabel("per table");
}
BENCHMARK(BM_Native2x2)->Arg(8)->Arg(200)->Arg(1000)->Arg(100000)->Arg(10000000)->Arg(25000000)
    ->Unit(benchmark::kMicrosecond);

void BM_Legacy2x2(benchmark::State& state) {
  const std::vector<double> tables = tables_2x2(static_cast<double>(state.range(0)), 256);
  const double two = 2, expected = 0, percent = 80, minimum = 1, workspace = 2000000;
  double observed = 0, p_value = 0, status = 0;
  char message[1024] = "";
  std::size_t k = 0;
  for (auto _ : state) {
    const double* t = tables.data() + 4 * k;
    const double by_columns[4] = {t[0], t[2], t[1], t[3]};
    double budget[2] = {100, 0};
    fexact(&two, &two, by_columns, &two, &expected, &percent, &minimum, &observed, &p_value, &workspace,
           budget, nullptr, &status, message);
    benchmark::DoNotOptimize(p_value);
    k = (k + 1) % 256;
  }
  state.SetLabel("per table");
}
BENCHMARK(BM_Legacy2x2)->Arg(8)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_Native2x2Many(benchmark::State& state) {
  const std::size_t count = 4096;
  const std::vector<double> tables = tables_2x2(static_cast<double>(state.range(0)), count);
  std::vector<double> statistics(count), pvalues(count);
  tarvik_result r;
  tarvik_result_init(&r);
  for (auto _ : state) {
    tarvik_fisher_exact_2x2_many(tables.data(), count, nullptr, statistics.data(), pvalues.data(), &r);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
  state.SetLabel("tables");
}
BENCHMARK(BM_Native2x2Many)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

// Native r x c tables at totals in the millions (row by row): margins of
// few tables, summed one by one, and one of more, walked by the network.
struct LargeCase {
  const char* name;
  std::vector<double> table;  // 2 x 3, row by row
};
const LargeCase kLargeCases[] = {
    {"2x3_N2e7_first_row_28", {20, 5, 3, 20000000, 13, 7}},
    {"2x3_N2e7_3.1e6_tables", {1000, 800, 700, 10000000, 5000000, 4997500}},
    {"2x3_N2e7_3.9e6_tables", {1300, 800, 700, 10000000, 5000000, 4997500}},
    {"2x3_N2e7_1e7_tables", {3000, 800, 700, 10000000, 5000000, 4997500}},
    {"2x3_N2e7_2.8e7_tables", {6000, 800, 700, 10000000, 5000000, 4997500}},
};

void BM_NativeLargeTotal(benchmark::State& state, const LargeCase* c) {
  tarvik_options options;
  tarvik_options_init(&options);
  options.method = TARVIK_METHOD_EXACT;
  tarvik_result r;
  tarvik_result_init(&r);
  for (auto _ : state) {
    tarvik_fisher_exact(c->table.data(), 2, 3, &options, &r);
    benchmark::ClobberMemory();
  }
  state.counters["p_value"] = r.pvalue;
  state.counters["status"] = r.status;
  if (r.status != 0) state.SetLabel(std::string("status: ") + r.message);
}

const bool registered = [] {
  for (const LargeCase& c : kLargeCases) {
    benchmark::RegisterBenchmark((std::string("native_large/") + c.name).c_str(), BM_NativeLargeTotal, &c)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark((std::string("fexact/") + c.name).c_str(), BM_Fexact, &c)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("native/") + c.name).c_str(), BM_Native, &c)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
