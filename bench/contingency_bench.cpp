#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "tarvik.h"
#include "tarvik/api.h"

namespace {

// An r x c table with n observations spread as evenly as the margins allow,
// nudged away from the most probable table.
std::vector<double> even_table(int r, int c, int n) {
  std::vector<double> cells(static_cast<std::size_t>(r * c), n / (r * c));
  for (int k = 0; k < n % (r * c); ++k) cells[static_cast<std::size_t>(k)] += 1;
  cells[0] += 2;
  cells[static_cast<std::size_t>(c) + 1] += 2;
  cells[1] -= 2;
  cells[static_cast<std::size_t>(c)] -= 2;
  return cells;
}

void BM_FisherMc(benchmark::State& state) {
  const int r = static_cast<int>(state.range(0)), c = static_cast<int>(state.range(1));
  const int n = static_cast<int>(state.range(2));
  const std::vector<double> cells = even_table(r, c, n);
  std::vector<double> rows(static_cast<std::size_t>(r), 0), columns(static_cast<std::size_t>(c), 0);
  for (int k = 0; k < r * c; ++k) {
    rows[static_cast<std::size_t>(k / c)] += cells[static_cast<std::size_t>(k)];
    columns[static_cast<std::size_t>(k % c)] += cells[static_cast<std::size_t>(k)];
  }
  const double dr = r, dc = c, draws = 100, seed = 42, mt = 2;
  randtype(&mt);
  double results[2], budget[2] = {1e9, 0}, status = 0;
  std::array<char, TARVIK_MESSAGE_SIZE> message{};
  for (auto _ : state) {
    fisher_mc(cells.data(), rows.data(), columns.data(), &dr, &dc, results, &draws, &seed, budget,
              &status, message.data());
    benchmark::DoNotOptimize(results[0]);
  }
  if (status != 0) state.SkipWithError(message.data());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(draws));
  state.SetLabel("draws");
}
BENCHMARK(BM_FisherMc)->Args({5, 5, 1000})->Args({2, 20, 5000});

// The native Monte Carlo Fisher test on the same tables, as many draws.
void BM_NativeFisherMc(benchmark::State& state) {
  const int r = static_cast<int>(state.range(0)), c = static_cast<int>(state.range(1));
  const int n = static_cast<int>(state.range(2));
  const std::vector<double> cells = even_table(r, c, n);
  tarvik_options options;
  tarvik_options_init(&options);
  options.method = TARVIK_METHOD_MONTE_CARLO;
  options.draws = 100;
  options.seed = 42;
  tarvik_result result;
  tarvik_result_init(&result);
  for (auto _ : state) {
    tarvik_fisher_exact(cells.data(), static_cast<size_t>(r), static_cast<size_t>(c), &options, &result);
    benchmark::ClobberMemory();
  }
  if (result.status != 0) state.SkipWithError(result.message);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(options.draws));
  state.SetLabel("draws");
}
BENCHMARK(BM_NativeFisherMc)->Args({5, 5, 1000})->Args({2, 20, 5000})->Args({3, 4, 100000});

// A 2 x c table, of equal column totals unless asked; row 1 holds a rising
// share of each column, the linear trend the tests look for. Arguments:
// columns, total per column, statistic (1 chi-square, 2 linear), two-sided
// flag H (1: distance from the mean of the statistic), and 1 for shuffled
// scores or 2 for five column totals around the given one.
void BM_ExactCt(benchmark::State& state) {
  const int c = static_cast<int>(state.range(0)), per_column = static_cast<int>(state.range(1));
  const double statistic = static_cast<double>(state.range(2));
  const double h = static_cast<double>(state.range(3));
  const bool shuffled = state.range(4) == 1;  // scores in no order: 37 j mod c + 1
  const bool unequal = state.range(4) == 2;   // five column totals around per_column
  std::vector<double> totals(static_cast<std::size_t>(c), per_column), first;
  for (int j = 0; j < c; ++j) {
    if (unequal) totals[static_cast<std::size_t>(j)] = per_column - 2 + (j * 7) % 5;
    first.push_back(
        std::round(totals[static_cast<std::size_t>(j)] * (0.3 + 0.4 * j / (c - 1.0))));
  }
  const double b = std::accumulate(first.begin(), first.end(), 0.0);
  const double n = std::accumulate(totals.begin(), totals.end(), 0.0);
  std::vector<double> coefficients;
  double observed = 0, centre = 0;
  if (statistic == 1) {
    for (double t : totals) coefficients.push_back(b * t / n);
    for (double t : totals) coefficients.push_back((n - b) * t / n);
    for (int j = 0; j < c; ++j) {
      const auto k = static_cast<std::size_t>(j);
      const double d2 = (totals[k] - first[k]) - coefficients[k + totals.size()];
      const double d1 = first[k] - coefficients[k];
      observed += d2 * d2 / coefficients[k + totals.size()] + d1 * d1 / coefficients[k];
    }
    centre = c - 1.0;  // the mean of the chi-square, about its degrees of freedom
  } else {
    for (int j = 0; j < c; ++j) {
      const double score = shuffled ? (j * 37) % c + 1 : j + 1;
      coefficients.push_back(score);
      observed += first[static_cast<std::size_t>(j)] * score;
      centre += score * totals[static_cast<std::size_t>(j)] * b / n;
    }
  }
  const double row_count = 2, columns = c, row_totals[2] = {b, n - b};
  double results[5], options[8] = {1e9, 0, 0, 0, 0, statistic, centre, h}, status = 0;
  std::array<char, TARVIK_MESSAGE_SIZE> message{};
  for (auto _ : state) {
    exact_ct(coefficients.data(), &observed, &row_count, &columns, row_totals, totals.data(),
             results, options, &status, message.data());
    benchmark::DoNotOptimize(results[3]);
  }
  if (status != 0) state.SkipWithError(message.data());
  state.SetLabel(std::string(statistic == 1 ? "chi-square" : "linear") +
                 (h == 1 ? ", two-sided" : ", one-sided") + (shuffled ? ", shuffled scores" : "") +
                 (unequal ? ", five column totals" : ""));
}
BENCHMARK(BM_ExactCt)
    ->ArgsProduct({{10}, {20}, {1, 2}, {0, 1}, {0}})
    ->ArgsProduct({{30}, {30}, {1, 2}, {0, 1}, {0}})
    ->ArgsProduct({{50}, {30}, {1, 2}, {0, 1}, {0}})
    ->ArgsProduct({{50}, {30}, {2}, {0, 1}, {1}})
    ->ArgsProduct({{200}, {25}, {1, 2}, {0, 1}, {0}})
    ->ArgsProduct({{12}, {25}, {1}, {0}, {2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
