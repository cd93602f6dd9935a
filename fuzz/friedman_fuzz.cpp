// friedman_exact and friedman_mc on hostile blocks, sizes, permutation
// tables and budgets.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "support/arrays.hpp"
#include "support/checks.hpp"
#include "support/input.hpp"
#include "tarvik.h"

using namespace tarvik::fuzz;

namespace {

struct Blocks {
  double b, k;
  std::vector<double> data;
  std::int32_t rows = 0, columns = 0;  // as the entry reads them
  bool accepted = false;
};

Blocks blocks(Input& in, int max_blocks) {
  Blocks d;
  d.k = in.count(4);
  d.b = in.count(max_blocks);
  d.columns = as_count(d.k);
  if (d.columns > 0 && d.columns <= 1000 && as_count(d.b) > 0 &&
      std::int64_t{as_count(d.b)} * d.columns > 4096)
    d.b = max_blocks;
  d.rows = as_count(d.b);
  d.accepted = d.rows >= 0 && d.columns >= 0 && d.columns <= 1000;
  if (d.accepted && d.columns > 0)
    d.data = in.values(static_cast<std::size_t>(d.rows) * static_cast<std::size_t>(d.columns));
  d.data = sized(std::move(d.data));
  return d;
}

// Every permutation of 1..k once, in an order the input shuffles, now and
// then spoilt: a repeated row, an entry out of range, a NaN.
std::vector<double> permutation_table(Input& in, std::int32_t k) {
  if (k <= 0 || k > 7) return sized({});
  std::vector<int> p(static_cast<std::size_t>(k));
  std::iota(p.begin(), p.end(), 1);
  std::vector<std::vector<int>> rows;
  do rows.push_back(p);
  while (std::next_permutation(p.begin(), p.end()));
  for (std::size_t i = rows.size(); i > 1; --i) std::swap(rows[i - 1], rows[in.in(0, static_cast<int>(i) - 1)]);
  std::vector<double> table;
  for (const auto& row : rows) table.insert(table.end(), row.begin(), row.end());
  if (in.byte() >= 215) {
    const std::size_t at = static_cast<std::size_t>(in.in(0, static_cast<int>(table.size()) - 1));
    switch (in.byte() % 5) {
      case 0: table[at] = 0; break;
      case 1: table[at] = k + 1; break;
      case 2: table[at] = std::nan(""); break;
      case 3: table[at] += 0.5; break;  // truncates back: still valid
      default:
        if (rows.size() > 1)
          std::copy_n(table.begin(), k, table.begin() + k);  // row 2 repeats row 1
        break;
    }
  }
  return table;
}

void run_exact(Input& in) {
  const Blocks d = blocks(in, 5);
  const std::vector<double> table = permutation_table(in, d.columns);
  const Frozen data(d.data), frozen_table(table);
  Out results(2), time = budget(in);
  Status status;
  check_return("friedman_exact", friedman_exact(d.data.data(), table.data(), &d.b, &d.k, nullptr,
                                                results.data(), time.data(), &status.code,
                                                status.message.data()));
  check_call("friedman_exact", status, results, time);
  data.check("friedman_exact", "data");
  frozen_table.check("friedman_exact", "permutation table");
  if (refused("friedman_exact", status, results)) return;
  check_probability("friedman_exact", "the p-value", results[0], status.code == 7);
}

void run_mc(Input& in) {
  const Blocks d = blocks(in, 12);
  const double draws = in.count(60), seed = in.seed();
  Out results(2), time = budget(in);
  Status status;
  check_return("friedman_mc", friedman_mc(d.data.data(), &d.b, &d.k, nullptr, results.data(),
                                          &draws, &seed, time.data(), &status.code,
                                          status.message.data()));
  check_call("friedman_mc", status, results, time);
  if (refused("friedman_mc", status, results)) return;
  check_probability("friedman_mc", "the p-value", results[0], true);
  if (status.code != 0 || as_count(draws) > kRepeatDraws) return;
  check_seed_replays("friedman_mc", 2, [&](Out& again, Out& time_again, Status& st) {
    friedman_mc(d.data.data(), &d.b, &d.k, nullptr, again.data(), &draws, &seed, time_again.data(),
                &st.code, st.message.data());
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  if (in.flag())
    run_exact(in);
  else
    run_mc(in);
  return 0;
}
