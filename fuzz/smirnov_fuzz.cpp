// psmirnov2x on hostile statistics and sizes, and ks_mc on hostile samples,
// value tables and alternatives.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "support/arrays.hpp"
#include "support/checks.hpp"
#include "support/input.hpp"
#include "tarvik.h"

using namespace tarvik::fuzz;

namespace {

// psmirnov2x costs about m * n steps: sizes beyond this stay out of a run.
constexpr std::int64_t kStepLimit = 4'000'000;

double statistic(Input& in, std::int32_t m, std::int32_t n) {
  if (in.byte() < 60) return in.value();
  // A value D takes, or one just off it.
  const double grid = std::max(1, m) * static_cast<double>(std::max(1, n));
  const double d = in.in(0, 1 << 12) / static_cast<double>(1 << 12);
  const double snapped = std::round(d * grid) / grid;
  switch (in.byte() % 3) {
    case 0: return snapped;
    case 1: return std::nextafter(snapped, 2.0);
    default: return std::nextafter(snapped, -1.0);
  }
}

void run_psmirnov(Input& in) {
  double m = in.count(in.flag() ? 12 : 2000), n = in.count(in.flag() ? 12 : 2000);
  const std::int64_t a = std::max(as_count(m), 0), b = std::max(as_count(n), 0);
  if (a * b > kStepLimit || std::max(a, b) > kStepLimit) m = 40, n = 30;
  const double d = statistic(in, as_count(m), as_count(n));
  Out p(1), swapped(1), higher(1);
  check_return("psmirnov2x", psmirnov2x(&d, &m, &n, p.data()));
  p.check_guards("psmirnov2x");
  if (as_count(m) < 0 || as_count(n) < 0) {
    if (p.written(0)) fail("psmirnov2x wrote a result for a negative size");
    return;
  }
  check_probability("psmirnov2x", "P(D < d)", p[0], std::isnan(d));
  // The order of the samples does not matter.
  psmirnov2x(&d, &n, &m, swapped.data());
  if (!(std::fabs(swapped[0] - p[0]) <= 1e-12) && !(std::isnan(p[0]) && std::isnan(swapped[0])))
    fail("psmirnov2x gave %.17g for (m, n) and %.17g for (n, m)", p[0], swapped[0]);
  // P(D < d) cannot fall as d grows.
  const double e = d + in.in(1, 64) / 64.0;
  psmirnov2x(&e, &m, &n, higher.data());
  if (higher[0] < p[0] - 1e-12) fail("psmirnov2x fell from %.17g to %.17g as d grew", p[0], higher[0]);
}

void run_ks_mc(Input& in) {
  const double n1 = in.count(in.flag() ? 6 : 30), n2 = in.count(in.flag() ? 6 : 30);
  const std::int64_t a = as_count(n1), b = as_count(n2);
  std::vector<double> data;
  if (a >= 0 && b >= 0 && a + b <= 4096) data = in.values(static_cast<std::size_t>(a + b));
  // The table a host builds: the distinct pooled values, ascending.
  std::vector<double> table(data);
  std::sort(table.begin(), table.end(), [](double x, double y) {
    return std::isnan(y) ? !std::isnan(x) : x < y;
  });
  table.erase(std::unique(table.begin(), table.end(),
                          [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); }),
              table.end());
  double entries = static_cast<double>(table.size());
  if (in.byte() >= 220) {
    entries = in.count(static_cast<int>(table.size()));
    if (extent(entries) <= 1000) table.resize(extent(entries), in.value());
  }
  const bool valid_table = entries == static_cast<double>(table.size()) && in.byte() < 250;
  if (!valid_table && !table.empty()) std::reverse(table.begin(), table.end());
  data = sized(std::move(data));
  table = sized(std::move(table));
  double alternative = 0;
  switch (in.byte() % 5) {
    case 0: alternative = 1; break;
    case 1: alternative = -1; break;
    case 2: alternative = in.value(); break;
    default: break;
  }
  const double draws = in.count(60), seed = in.seed();
  const Frozen frozen_data(data), frozen_table(table);
  Out results(2), time = budget(in);
  Status status;
  check_return("ks_mc", ks_mc(data.data(), &n1, &n2, table.data(), &entries, &alternative,
                              results.data(), &draws, &seed, time.data(), &status.code,
                              status.message.data()));
  check_call("ks_mc", status, results, time);
  frozen_data.check("ks_mc", "data");
  frozen_table.check("ks_mc", "value table");
  if (refused("ks_mc", status, results)) return;
  check_probability("ks_mc", "the p-value", results[0], true);
  if (status.code != 0 || as_count(draws) > kRepeatDraws) return;
  check_seed_replays("ks_mc", 2, [&](Out& again, Out& time_again, Status& st) {
    ks_mc(data.data(), &n1, &n2, table.data(), &entries, &alternative, again.data(), &draws, &seed,
          time_again.data(), &st.code, st.message.data());
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  if (in.flag())
    run_psmirnov(in);
  else
    run_ks_mc(in);
  return 0;
}
