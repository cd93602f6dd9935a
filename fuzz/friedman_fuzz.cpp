// friedman_exact and friedman_mc on hostile blocks, sizes, permutation
// tables and budgets, then tarvik_friedman on the same data where the sizes
// are ones it can read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

#include "support/arrays.hpp"
#include "support/checks.hpp"
#include "support/input.hpp"
#include "rank_tests_native.hpp"
#include "tarvik.h"
#include "tarvik/api.h"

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

// The blocks, and what the legacy exact entry answered (status 0 and its
// p-value, or NaN when it did not run).
struct Legacy {
  Blocks d;
  double status = 1;
  double p = std::numeric_limits<double>::quiet_NaN();
};

Legacy run_exact(Input& in) {
  Legacy legacy;
  legacy.d = blocks(in, 5);
  const Blocks& d = legacy.d;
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
  if (refused("friedman_exact", status, results)) return legacy;
  check_probability("friedman_exact", "the p-value", results[0], status.code == 7);
  legacy.status = status.code;
  legacy.p = results[0];
  return legacy;
}

Legacy run_mc(Input& in) {
  Legacy legacy;
  legacy.d = blocks(in, 12);
  const Blocks& d = legacy.d;
  const double draws = in.count(60), seed = in.seed();
  Out results(2), time = budget(in);
  Status status;
  check_return("friedman_mc", friedman_mc(d.data.data(), &d.b, &d.k, nullptr, results.data(),
                                          &draws, &seed, time.data(), &status.code,
                                          status.message.data()));
  check_call("friedman_mc", status, results, time);
  if (refused("friedman_mc", status, results)) return legacy;
  check_probability("friedman_mc", "the p-value", results[0], true);
  if (status.code != 0 || as_count(draws) > kRepeatDraws) return legacy;
  check_seed_replays("friedman_mc", 2, [&](Out& again, Out& time_again, Status& st) {
    friedman_mc(d.data.data(), &d.b, &d.k, nullptr, again.data(), &draws, &seed, time_again.data(),
                &st.code, st.message.data());
  });
  return legacy;
}

// The legacy call's data through tarvik_friedman; now and then a number of
// blocks or treatments that the native call must refuse before it reads any
// data.
void run_native(Input& in, const Legacy& legacy) {
  const Blocks& d = legacy.d;
  if (!d.accepted) return;
  auto blocks = static_cast<std::size_t>(d.rows), treatments = static_cast<std::size_t>(d.columns);
  if (in.byte() >= 240) {
    static constexpr std::size_t kHostile[] = {std::size_t{1} << 31, 2147483647,
                                               std::numeric_limits<std::size_t>::max()};
    (in.flag() ? blocks : treatments) = kHostile[in.in(0, 2)];
  }
  const tarvik_options o = native_options(in);
  tarvik_result r;
  tarvik_result_init(&r);
  const int status = tarvik_friedman(d.data.data(), blocks, treatments, &o, &r);
  check_native("tarvik_friedman", status, r);
  check_agree("tarvik_friedman", r, o.method, legacy.status, legacy.p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const Legacy legacy = in.flag() ? run_exact(in) : run_mc(in);
  run_native(in, legacy);
  return 0;
}
