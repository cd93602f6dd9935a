/*
 * Times the Monte Carlo Fisher test and the exact and Monte Carlo 2 x c tests, pairing calls that
 * take bare arrays and pointers with the native calls that take an options and a result record.
 * The r x c benchmarks share one table builder, and the 2 x c ones share a struct that turns the
 * benchmark arguments into a table, its margins and its statistic. Inputs are built before the
 * timed loop, so only the library calls are measured. The status is read after the loop and
 * reflects the last call.
 */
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
  // The division is between integers, so every cell starts at the whole quotient and the loop
  // below hands the remainder to the leading cells. For 3 x 4 and n = 100000 that is 8333 each,
  // with 4 left over for the first row.
  std::vector<double> cells(static_cast<std::size_t>(r * c), n / (r * c));
  for (int k = 0; k < n % (r * c); ++k) cells[static_cast<std::size_t>(k)] += 1;
  // Adding 2 on one diagonal of the top left 2 x 2 block and taking 2 off the other leaves all row
  // and column totals as they were. The 5 x 5 table of 1000 goes from 40, 40 / 40, 40 to 42, 38 /
  // 38, 42. It needs at least two rows and two columns, and counts of 2 or more in the cells that
  // lose.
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
  // Cells lie row by row, so k / c is the row and k % c the column; the margins have to be summed
  // from the final cells because the call takes them separately.
  for (int k = 0; k < r * c; ++k) {
    rows[static_cast<std::size_t>(k / c)] += cells[static_cast<std::size_t>(k)];
    columns[static_cast<std::size_t>(k % c)] += cells[static_cast<std::size_t>(k)];
  }
  const double dr = r, dc = c, draws = 100, seed = 42, mt = 2;
  // The generator is chosen once, ahead of the loop, so its cost stays out of the timing.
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
// The third case, with a total of 100000, runs through the native call alone.
BENCHMARK(BM_NativeFisherMc)->Args({5, 5, 1000})->Args({2, 20, 5000})->Args({3, 4, 100000});

// A 2 x c table, of equal column totals unless asked; row 1 holds a rising
// share of each column, the linear trend the tests look for. Arguments:
// columns, total per column, statistic (1 chi-square, 2 linear), two-sided
// flag H (1: distance from the mean of the statistic), and 1 for shuffled
// scores or 2 for five column totals around the given one.
struct Trend {
  // Order matters here: the column totals give the first row, both give the sums b and n, and the
  // coefficients and centre are computed from those. At least two columns are needed, since the
  // share divides by c - 1.
  explicit Trend(const benchmark::State& state) {
    const int c = static_cast<int>(state.range(0)), per_column = static_cast<int>(state.range(1));
    statistic = static_cast<double>(state.range(2));
    h = static_cast<double>(state.range(3));
    shuffled = state.range(4) == 1;  // scores in no order: 37 j mod c + 1
    unequal = state.range(4) == 2;   // five column totals around per_column
    totals.assign(static_cast<std::size_t>(c), per_column);
    for (int j = 0; j < c; ++j) {
      // As j runs, (j * 7) % 5 cycles through 0, 2, 4, 1, 3, so a per-column total of 25 gives 23,
      // 25, 27, 24, 26 and then repeats.
      if (unequal) totals[static_cast<std::size_t>(j)] = per_column - 2 + (j * 7) % 5;
      // The share climbs from 0.3 to 0.7 and is rounded to a whole count: ten columns of 20 give
      // 6, 7, 8, 9, 10, 10, 11, 12, 13, 14, hence b = 100 and n = 200.
      first.push_back(
          std::round(totals[static_cast<std::size_t>(j)] * (0.3 + 0.4 * j / (c - 1.0))));
    }
    b = std::accumulate(first.begin(), first.end(), 0.0);
    n = std::accumulate(totals.begin(), totals.end(), 0.0);
    if (statistic == 1) {
      // Expected counts, first row and then second, so column k of row 2 is found at k + c. In the
      // ten-column example each is 10 and the statistic comes to 12, against a centre of 9.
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
        // The shuffled scores are a permutation of 1 to c only while c shares no factor with 37;
        // for c = 50 they begin 1, 38, 25, 12.
        const double score = shuffled ? (j * 37) % c + 1 : j + 1;
        coefficients.push_back(score);
        observed += first[static_cast<std::size_t>(j)] * score;
        // Adds the score times the expected first-row count, which sums to the mean of the linear
        // statistic under fixed margins. Ten columns of 20 give 550, against an observed 620.
        centre += score * totals[static_cast<std::size_t>(j)] * b / n;
      }
    }
  }
  // The table itself, row by row, for the native call.
  std::vector<double> table() const {
    std::vector<double> cells(first);
    for (std::size_t j = 0; j < totals.size(); ++j) cells.push_back(totals[j] - first[j]);
    return cells;
  }
  std::string label() const {
    return std::string(statistic == 1 ? "chi-square" : "linear") +
           (h == 1 ? ", two-sided" : ", one-sided") + (shuffled ? ", shuffled scores" : "") +
           (unequal ? ", five column totals" : "");
  }

  double statistic = 1, h = 0, b = 0, n = 0, observed = 0, centre = 0;
  bool shuffled = false, unequal = false;
  // The coefficients hold 2c expected counts for the chi-square but c scores for the linear
  // statistic.
  std::vector<double> totals, first, coefficients;
};

void BM_ExactCt(benchmark::State& state) {
  const Trend t(state);
  const double row_count = 2, columns = static_cast<double>(t.totals.size()),
               row_totals[2] = {t.b, t.n - t.b};
  // The last three options carry the statistic, the centre and the two-sided flag. The call
  // receives the observed statistic and the margins, not the table itself.
  double results[5], options[8] = {1e9, 0, 0, 0, 0, t.statistic, t.centre, t.h}, status = 0;
  std::array<char, TARVIK_MESSAGE_SIZE> message{};
  for (auto _ : state) {
    exact_ct(t.coefficients.data(), &t.observed, &row_count, &columns, row_totals,
             t.totals.data(), results, options, &status, message.data());
    benchmark::DoNotOptimize(results[3]);
  }
  if (status != 0) state.SkipWithError(message.data());
  state.SetLabel(t.label());
}

// The native call on the same tables: the chi-square's upper tail (H = 0
// alone), the linear statistic one-sided or, with H = 1, two-sided about
// the same centre.
void BM_Table2xc(benchmark::State& state) {
  const Trend t(state);
  const std::size_t c = t.totals.size();
  const std::vector<double> table = t.table();
  const bool linear = t.statistic == 2;
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = TARVIK_METHOD_EXACT;
  o.alternative = t.h == 1 ? TARVIK_TWO_SIDED : TARVIK_GREATER;
  tarvik_result r;
  tarvik_result_init(&r);
  int status = TARVIK_OK;
  for (auto _ : state) {
    // Scores go in for the linear statistic alone, and the centre only when that test is also
    // two-sided; otherwise a null pointer and NaN take their places.
    status = tarvik_table_2xc(table.data(), c, linear ? TARVIK_2XC_LINEAR : TARVIK_2XC_CHISQ,
                              linear ? t.coefficients.data() : nullptr,
                              linear && t.h == 1 ? t.centre : std::nan(""), &o, &r);
    benchmark::DoNotOptimize(r.pvalue);
  }
  if (status != TARVIK_OK) state.SkipWithError(r.message);
  state.SetLabel(t.label());
}

// The Monte Carlo version: 10,000 draws.
void BM_Table2xcMonteCarlo(benchmark::State& state) {
  const Trend t(state);
  const std::size_t c = t.totals.size();
  const std::vector<double> table = t.table();
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = TARVIK_METHOD_MONTE_CARLO;
  tarvik_result r;
  tarvik_result_init(&r);
  for (auto _ : state) {
    // The benchmark argument is passed straight through as the statistic code, so 1 and 2 must
    // agree with the library's constants. No scores are passed, even for the linear statistic.
    tarvik_table_2xc(table.data(), c, static_cast<int>(t.statistic), nullptr, std::nan(""), &o, &r);
    benchmark::DoNotOptimize(r.pvalue);
  }
  if (r.status != TARVIK_OK) state.SkipWithError(r.message);
  // The number of draws is not set here, so the rate uses the count the result reports.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(r.draws));
  state.SetLabel(t.label() + ", draws");
}

// The chi-square's H values are a parameter because the two users differ: both values for
// BM_ExactCt, 0 alone for BM_Table2xc. A braced list with a comma would be split into two macro
// arguments, hence the range call for 0 and 1.
#define TARVIK_2XC_ARGS(chisq_h)                               \
  ArgsProduct({{10}, {20}, {1}, chisq_h, {0}})                  \
      ->ArgsProduct({{10}, {20}, {2}, {0, 1}, {0}})             \
      ->ArgsProduct({{30}, {30}, {1}, chisq_h, {0}})            \
      ->ArgsProduct({{30}, {30}, {2}, {0, 1}, {0}})             \
      ->ArgsProduct({{50}, {30}, {1}, chisq_h, {0}})            \
      ->ArgsProduct({{50}, {30}, {2}, {0, 1}, {0, 1}})          \
      ->ArgsProduct({{200}, {25}, {1}, chisq_h, {0}})           \
      ->ArgsProduct({{200}, {25}, {2}, {0}, {0}})               \
      ->ArgsProduct({{12}, {25}, {1}, {0}, {2}})                \
      ->Unit(benchmark::kMillisecond)

BENCHMARK(BM_ExactCt)->TARVIK_2XC_ARGS(benchmark::CreateDenseRange(0, 1, 1));
BENCHMARK(BM_Table2xc)->TARVIK_2XC_ARGS({0});
BENCHMARK(BM_Table2xcMonteCarlo)
    ->ArgsProduct({{10, 200}, {25}, {1, 2}, {0}, {0}})
    ->ArgsProduct({{2}, {5000000}, {2}, {0}, {0}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
