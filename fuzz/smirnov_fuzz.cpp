// psmirnov2x on hostile statistics and sizes, and ks_mc on hostile samples,
// value tables and alternatives; tarvik_ks_2samp on the same samples with
// hostile options, its exact p-values on small pools against every split.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "support/arrays.hpp"
#include "support/checks.hpp"
#include "support/input.hpp"
#include "tarvik.h"
#include "tarvik/api.h"

using namespace tarvik::fuzz;

namespace {

// psmirnov2x costs about m * n steps: sizes beyond this stay out of a run.
constexpr std::int64_t kStepLimit = 4'000'000;

// Draws d for sizes that may be zero or negative, hence the clamps to 1 that keep the grid from
// vanishing. About a quarter of the byte range gives an arbitrary value; the rest lands on or
// beside a multiple of 1/(m n).
double statistic(Input& in, std::int32_t m, std::int32_t n) {
  if (in.byte() < 60) return in.value();
  // A value D takes, or one just off it.
  const double grid = std::max(1, m) * static_cast<double>(std::max(1, n));
  const double d = in.in(0, 1 << 12) / static_cast<double>(1 << 12);
  // With m = 4, n = 3 and d = 0.5 the grid is 12, and round(6)/12 gives 0.5. The neighbours on
  // either side matter because P(D < d) is strict and jumps exactly at such points.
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
  // The product alone would let a huge size through when the other is 0, so the larger size is
  // tested as well. 2000 by 2000 is exactly the limit and runs; 2003 by 2000 is replaced. Negative
  // sizes count as 0 here and still reach the entry.
  if (a * b > kStepLimit || std::max(a, b) > kStepLimit) m = 40, n = 30;
  const double d = statistic(in, as_count(m), as_count(n));
  Out p(1), swapped(1), higher(1);
  check_return("psmirnov2x", psmirnov2x(&d, &m, &n, p.data()));
  p.check_guards("psmirnov2x");
  if (as_count(m) < 0 || as_count(n) < 0) {
    // A negative size must leave the result as it was, which shows as the guard mark still being
    // in cell 0.
    if (p.written(0)) fail("psmirnov2x wrote a result for a negative size");
    return;
  }
  check_probability("psmirnov2x", "P(D < d)", p[0], std::isnan(d));
  // The order of the samples does not matter.
  psmirnov2x(&d, &n, &m, swapped.data());
  // Written as a negated <= so that a NaN on one side only also fails; NaN from both orders is the
  // one exception.
  if (!(std::fabs(swapped[0] - p[0]) <= 1e-12) && !(std::isnan(p[0]) && std::isnan(swapped[0])))
    fail("psmirnov2x gave %.17g for (m, n) and %.17g for (n, m)", p[0], swapped[0]);
  // P(D < d) cannot fall as d grows.
  const double e = d + in.in(1, 64) / 64.0;
  psmirnov2x(&e, &m, &n, higher.data());
  // A NaN makes this comparison false, so a NaN d passes; for an infinite or very large d, e
  // equals d and the two results should match.
  if (higher[0] < p[0] - 1e-12) fail("psmirnov2x fell from %.17g to %.17g as d grew", p[0], higher[0]);
}

// D of two samples from their distribution functions at every pooled value.
double direct_statistic(std::span<const double> x, std::span<const double> y, int alternative) {
  // Starting from 0 stands for the point below all values, where both shares are 0. For x = {1,
  // 2}, y = {3} the greater side reaches 1 at t = 2, while the less side stays at 0.
  double best = 0;
  auto share = [](std::span<const double> v, double t) {
    return static_cast<double>(std::count_if(v.begin(), v.end(), [t](double u) { return u <= t; })) /
           static_cast<double>(v.size());
  };
  for (std::span<const double> part : {x, y}) {
    for (double t : part) {
      const double f = share(x, t), g = share(y, t);
      // The order of the arguments matters: the share of an empty sample is 0/0, and
      // std::max(best, NaN) keeps best. An alternative other than greater or less is taken as
      // two-sided.
      best = std::max(best, alternative == TARVIK_GREATER ? f - g
                            : alternative == TARVIK_LESS  ? g - f
                                                          : std::fabs(f - g));
    }
  }
  return best;
}

// The exact p-value by listing every split of the pool.
double enumerated_pvalue(std::span<const double> pool, std::size_t nx, int alternative) {
  const double observed = direct_statistic(pool.first(nx), pool.subspan(nx), alternative);
  std::vector<double> a, b;
  double splits = 0, reached = 0;
  // Each mask is one choice of positions, so tied values still make separate splits. The pool must
  // hold fewer than 32 values for the shift; the caller stops at 14, that is 16384 masks, of which
  // 3432 pass the bit count when nx = 7.
  for (std::uint32_t mask = 0; mask < (1u << pool.size()); ++mask) {
    if (static_cast<std::size_t>(__builtin_popcount(mask)) != nx) continue;
    a.clear();
    b.clear();
    for (std::size_t i = 0; i < pool.size(); ++i) ((mask >> i) & 1u ? a : b).push_back(pool[i]);
    splits += 1;
    // The slack of about 1.49e-8 absorbs rounding without merging different distances: with at
    // most 14 values, distinct ones lie at least 1/49 apart.
    if (direct_statistic(a, b, alternative) >= observed - std::sqrt(2.23e-16)) reached += 1;
  }
  return reached / splits;
}

void check_terminated(const char* what, const char* text, std::size_t size) {
  if (!std::memchr(text, '\0', size)) fail("tarvik_ks_2samp left its %s unterminated", what);
}

void run_native(Input& in, const std::vector<double>& pool, std::int64_t nx, std::int64_t ny) {
  // Drops negative sizes and pools that were never filled. Two empty samples stop here too, as the
  // padded pool holds one value against a total of 0.
  if (nx < 0 || ny < 0 || static_cast<std::size_t>(nx + ny) != pool.size()) return;
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = in.byte() % 4 == 3 ? in.in(-1, 3) : in.in(0, 2);
  o.alternative = in.byte() % 8 == 7 ? in.in(-1, 5) : in.in(0, 2);
  o.draws = static_cast<std::uint64_t>(in.in(0, 2048));
  // Multiplying by an odd constant modulo 2^64 spreads a 16-bit draw over the whole seed and keeps
  // distinct draws distinct.
  o.seed = static_cast<std::uint64_t>(in.in(0, 65535)) * 0x9E3779B97F4A7C15ULL;
  if (in.flag()) o.time_limit = in.time_limit();
  if (in.byte() % 8 == 7) o.memory_limit = static_cast<std::uint64_t>(in.in(1, 4096));
  if (in.byte() % 8 == 7) o.confidence_level = in.value();
  o.pvalue_plus_one = in.flag();
  // An empty sample is passed sometimes as null and sometimes with a real address. The flag is
  // read only when the size is 0, so the size also decides how later bytes are decoded.
  const double* x = nx > 0 || in.flag() ? pool.data() : nullptr;
  const double* y = ny > 0 || in.flag() ? pool.data() + nx : nullptr;
  if (in.byte() % 16 == 15) (in.flag() ? x : y) = nullptr;

  tarvik_result r;
  tarvik_result_init(&r);
  const int status = tarvik_ks_2samp(x, static_cast<std::size_t>(nx), y, static_cast<std::size_t>(ny), &o, &r);
  if (status != r.status) fail("tarvik_ks_2samp returned %d but recorded %d", status, r.status);
  if (status != TARVIK_OK && status != TARVIK_INVALID_INPUT && status != TARVIK_TIME_LIMIT &&
      status != TARVIK_SIZE_LIMIT && status != TARVIK_CANCELLED)
    fail("tarvik_ks_2samp returned status %d: %s", status, r.message);
  check_terminated("message", r.message, sizeof r.message);
  check_terminated("note", r.note, sizeof r.note);
  const bool finite = std::all_of(pool.begin(), pool.end(), [](double v) { return std::isfinite(v); });
  // A pool with a NaN or an infinity must be refused as invalid input; even a time-out or a size
  // limit counts as a failure here.
  if (!finite && status != TARVIK_INVALID_INPUT) fail("tarvik_ks_2samp took a value that is not finite");
  if (status != TARVIK_OK) {
    if (r.message[0] == '\0') fail("tarvik_ks_2samp refused with status %d and no message", status);
    return;
  }
  if (r.message[0] != '\0') fail("tarvik_ks_2samp succeeded with the message %s", r.message);
  for (double p : {r.pvalue, r.pvalue_low, r.pvalue_high})
    if (!(p >= 0 && p <= 1)) fail("tarvik_ks_2samp gave a probability %.17g", p);
  if (!(r.statistic >= 0 && r.statistic <= 1)) fail("tarvik_ks_2samp gave D = %.17g", r.statistic);
  const std::span<const double> all(pool);
  // Compared without a tolerance: the library has to round the shares and their difference just as
  // direct_statistic does.
  if (r.statistic != direct_statistic(all.first(static_cast<std::size_t>(nx)),
                                      all.subspan(static_cast<std::size_t>(nx)), o.alternative))
    fail("tarvik_ks_2samp gave D = %.17g", r.statistic);
  if (r.method == TARVIK_METHOD_EXACT && pool.size() <= 14) {
    const double expected = enumerated_pvalue(pool, static_cast<std::size_t>(nx), o.alternative);
    // The relative bound never shrinks to zero, because the observed split is itself among those
    // listed, so expected is at least 1/splits.
    if (!(std::fabs(r.pvalue - expected) <= 1e-13 * expected))
      fail("tarvik_ks_2samp gave p = %.17g where every split gives %.17g", r.pvalue, expected);
  }
  if (r.method == TARVIK_METHOD_MONTE_CARLO) {
    if (r.exceedances > r.draws || r.draws == 0) fail("tarvik_ks_2samp counted %llu of %llu draws",
        static_cast<unsigned long long>(r.exceedances), static_cast<unsigned long long>(r.draws));
    tarvik_result again;
    tarvik_result_init(&again);
    tarvik_options unlimited = o;
    unlimited.time_limit = 0;
    tarvik_ks_2samp(x, static_cast<std::size_t>(nx), y, static_cast<std::size_t>(ny), &unlimited, &again);
    // The counts are comparable only if the first run was not cut short by its time limit, since a
    // shortened run may have made fewer draws.
    if (r.time_limited == 0 && again.exceedances != r.exceedances)
      fail("tarvik_ks_2samp counted %llu then %llu from one seed",
           static_cast<unsigned long long>(r.exceedances), static_cast<unsigned long long>(again.exceedances));
  }
}

void run_ks_mc(Input& in) {
  const double n1 = in.count(in.flag() ? 6 : 30), n2 = in.count(in.flag() ? 6 : 30);
  const std::int64_t a = as_count(n1), b = as_count(n2);
  std::vector<double> data;
  // Sizes drawn here are small, negative or saturated at 2147483647, so a total above 4096 means a
  // saturated one. With a partner of 1 or more it passes the entry's pool limit, and with 0 it
  // meets the empty-sample refusal, so no array of that size is built.
  if (a >= 0 && b >= 0 && a + b <= 4096) data = in.values(static_cast<std::size_t>(a + b));
  // The table a host builds: the distinct pooled values, ascending.
  std::vector<double> table(data);
  // NaN sorts after every number; a plain < would not be a valid ordering for std::sort once NaNs
  // are present.
  std::sort(table.begin(), table.end(), [](double x, double y) {
    return std::isnan(y) ? !std::isnan(x) : x < y;
  });
  table.erase(std::unique(table.begin(), table.end(),
                          [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); }),
              table.end());
  double entries = static_cast<double>(table.size());
  if (in.byte() >= 220) {
    entries = in.count(static_cast<int>(table.size()));
    // The table is resized to what the entry will read. Above 1000 entries the entry refuses
    // before using it, so the short table can stay.
    if (extent(entries) <= 1000) table.resize(extent(entries), in.value());
  }
  const bool valid_table = entries == static_cast<double>(table.size()) && in.byte() < 250;
  // A table whose count does not match, or one picked by the byte, is passed in descending order
  // to try the entry on a table that breaks its contract.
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
  // Taken after the last change to both vectors, since a Frozen keeps a view of the live array and
  // a later resize could leave it dangling.
  const Frozen frozen_data(data), frozen_table(table);
  Out results(2), time = budget(in);
  Status status;
  check_return("ks_mc", ks_mc(data.data(), &n1, &n2, table.data(), &entries, &alternative,
                              results.data(), &draws, &seed, time.data(), &status.code,
                              status.message.data()));
  // Runs before the early returns below, so the native entry gets these samples even when ks_mc
  // refuses them, and the frozen copies cover both calls.
  run_native(in, data, a, b);
  check_call("ks_mc", status, results, time);
  frozen_data.check("ks_mc", "data");
  frozen_table.check("ks_mc", "value table");
  if (refused("ks_mc", status, results)) return;
  // NaN is allowed because a draw count of 0 or less gives 0/0.
  check_probability("ks_mc", "the p-value", results[0], true);
  // A replay gets a 30-second budget, so only draw counts up to 60 are repeated; a timed-out run
  // is skipped as well.
  if (status.code != 0 || as_count(draws) > kRepeatDraws) return;
  check_seed_replays("ks_mc", 2, [&](Out& again, Out& time_again, Status& st) {
    ks_mc(data.data(), &n1, &n2, table.data(), &entries, &alternative, again.data(), &draws, &seed,
          time_again.data(), &st.code, st.message.data());
  });
}

}  // namespace

// The low bit of the first byte picks the target. An empty input decodes as zeros and so goes to
// run_ks_mc with two empty samples.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  if (in.flag())
    run_psmirnov(in);
  else
    run_ks_mc(in);
  return 0;
}
