// mw_exact and mw_mc on hostile samples and sizes. Small inputs also check
// that the two settings of the exact test's switch give the same results.
// After each, tarvik_mannwhitneyu on the same samples (with options from the
// rest of the input): a known status, terminated texts, p-values in [0, 1],
// non-finite data refused, and its exact tails those of mw_exact.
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

// Pairs small enough for the visit-every-arrangement walk to finish at once.
constexpr std::int64_t kVisitAllLimit = 16;

struct Samples {
  double n1, n2;
  std::vector<double> first, second;
  // Stays -1 when a size is negative or the two exceed 1000 together. run_native then returns at
  // once, and run_legacy_mc takes an arbitrary w.
  std::int64_t total = -1;  // N when both sizes are accepted
};

Samples samples(Input& in) {
  Samples s;
  const int high = in.flag() ? 8 : 40;
  s.n1 = in.count(high);
  s.n2 = in.count(high);
  const std::int64_t a = as_count(s.n1), b = as_count(s.n2);
  // The sum is formed in 64 bits, so two sizes near the 32-bit maximum cannot wrap into the
  // accepted range. Sizes of 600 and 600 are over the limit: no values are drawn, yet n1 and n2
  // still go to the entry as they are.
  if (a >= 0 && b >= 0 && a + b <= 1000) {
    s.total = a + b;
    s.first = in.values(static_cast<std::size_t>(a));
    s.second = in.values(static_cast<std::size_t>(b));
  }
  s.first = sized(std::move(s.first));
  s.second = sized(std::move(s.second));
  return s;
}

// Checks three consecutive tails. mw_exact puts W in results[0], so its tails start at 1; those of
// mw_mc start at 0.
void check_results(const char* entry, const Out& results, std::size_t from, bool nan_allowed) {
  for (std::size_t i = from; i < from + 3; ++i)
    check_probability(entry, "a tail proportion", results[i], nan_allowed);
}

// The caller passes the accepted sample size as n, which must not exceed the length of v. An empty
// sample counts as finite, so run_native tests for emptiness separately.
bool finite(const std::vector<double>& v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// strnlen stops at size and returns it when it finds no terminator, so an unterminated text is
// detected without reading beyond its array.
bool terminated(const char* text, std::size_t size) { return ::strnlen(text, size) < size; }

// mw_exact's results when they are to be matched: status 0 on finite samples.
struct Legacy {
  bool comparable = false;
  // W first, then the less, greater and two-sided tails, the order in which run_native lines up
  // its own values.
  double results[4] = {};
};

void run_native(Input& in, const Samples& s, const Legacy& legacy) {
  // Past this point both sizes are known to be non-negative, so the casts to size_t below cannot
  // wrap.
  if (s.total < 0) return;
  const auto nx = static_cast<std::size_t>(as_count(s.n1)), ny = static_cast<std::size_t>(as_count(s.n2));
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = in.byte() % 3;
  o.alternative = in.byte() % 3;
  o.time_limit = in.flag() ? 0.02 : 0;
  o.draws = static_cast<std::uint64_t>(in.in(1, 3000));
  o.seed = in.byte();
  tarvik_result r;
  tarvik_result_init(&r);
  const int status = tarvik_mannwhitneyu(s.first.data(), nx, s.second.data(), ny, &o, &r);
  if (status != r.status) fail("tarvik_mannwhitneyu returned %d with status %d", status, r.status);
  if (!terminated(r.message, sizeof r.message) || !terminated(r.note, sizeof r.note))
    fail("tarvik_mannwhitneyu left a text unterminated");
  const bool acceptable = nx > 0 && ny > 0 && finite(s.first, nx) && finite(s.second, ny);
  // This comes before the limit statuses are excused, so bad samples must be refused as invalid
  // input even when the time limit is short.
  if (!acceptable) {
    if (status != TARVIK_INVALID_INPUT) fail("tarvik_mannwhitneyu took empty or non-finite samples (status %d)", status);
    return;
  }
  // With good samples, running into a limit is a legitimate ending, and there are no p-values to
  // check.
  if (status == TARVIK_TIME_LIMIT || status == TARVIK_SIZE_LIMIT) return;
  if (status != TARVIK_OK) fail("tarvik_mannwhitneyu gave status %d: %s", status, r.message);
  if (r.message[0] != '\0') fail("tarvik_mannwhitneyu succeeded with a message");
  for (const double p : {r.pvalue, r.pvalue_low, r.pvalue_high, r.pvalue_less, r.pvalue_greater, r.pvalue_two_sided}) {
    if (!(p >= 0 && p <= 1)) fail("tarvik_mannwhitneyu gave a p-value of %.17g", p);
  }
  if (!(r.pvalue_low <= r.pvalue && r.pvalue <= r.pvalue_high)) fail("tarvik_mannwhitneyu's interval misses its p-value");
  // Only exact tails can be expected to match mw_exact. run_mc passes a default Legacy, whose
  // comparable is false, so its calls always end here.
  if (r.method != TARVIK_METHOD_EXACT || !legacy.comparable) return;
  // Rank sums are multiples of 0.5 and at most 500500 for 1000 values, which a double holds
  // exactly, so W is compared without a tolerance.
  if (r.rank_sum != legacy.results[0]) fail("tarvik_mannwhitneyu gave W = %.17g, mw_exact %.17g", r.rank_sum, legacy.results[0]);
  const double native[] = {r.pvalue_less, r.pvalue_greater, r.pvalue_two_sided};
  for (int i = 0; i < 3; ++i) {
    // The tolerance is relative: a tail of 0.05 may differ by 5e-11, while a tail of exactly 0
    // must be matched by 0.
    if (std::fabs(native[i] - legacy.results[i + 1]) > 1e-9 * legacy.results[i + 1])
      fail("tarvik_mannwhitneyu gave %.17g, mw_exact %.17g in tail %d", native[i], legacy.results[i + 1], i);
  }
}

void run_legacy_exact(Input& in, const Samples& s, Legacy& legacy);

// The legacy call has to come first, because it fills the results that run_native compares
// against. Both read from the same input, so swapping them would also change their options.
void run_exact(Input& in) {
  Legacy legacy;
  const Samples s = samples(in);
  run_legacy_exact(in, s, legacy);
  run_native(in, s, legacy);
}

void run_legacy_exact(Input& in, const Samples& s, Legacy& legacy) {
  // Bytes 200 to 255 give the switch an arbitrary value; the others give it plain 0 or 1.
  const double visit_all = in.byte() >= 200 ? in.value() : in.flag();
  const Frozen first(s.first), second(s.second);
  Out results(4), time = budget(in);
  Status status;
  check_return("mw_exact", mw_exact(s.first.data(), s.second.data(), &s.n1, &s.n2, &visit_all,
                                    results.data(), time.data(), &status.code,
                                    status.message.data()));
  check_call("mw_exact", status, results, time);
  first.check("mw_exact", "first sample");
  second.check("mw_exact", "second sample");
  if (refused("mw_exact", status, results)) return;
  if (status.code == 0) check_results("mw_exact", results, 1, false);
  if (status.code == 0 && finite(s.first, static_cast<std::size_t>(as_count(s.n1))) &&
      finite(s.second, static_cast<std::size_t>(as_count(s.n2)))) {
    // Set only after status 0 on finite samples, so a refused or unfinished call leaves comparable
    // false and the native tails are not matched.
    legacy.comparable = true;
    for (std::size_t i = 0; i < 4; ++i) legacy.results[i] = results[i];
  }

  // Both runs get fresh outputs and roomy budgets instead of the drawn one, so on a pair this
  // small a nonzero status is an error and not a timeout to be tolerated.
  if (status.code == 0 && s.total <= kVisitAllLimit) {
    Out one(4), other(4), t1 = roomy_budget(), t2 = roomy_budget();
    Status s1, s2;
    const double on = 1, off = 0;
    mw_exact(s.first.data(), s.second.data(), &s.n1, &s.n2, &on, one.data(), t1.data(), &s1.code,
             s1.message.data());
    mw_exact(s.first.data(), s.second.data(), &s.n1, &s.n2, &off, other.data(), t2.data(),
             &s2.code, s2.message.data());
    if (s1.code != 0 || s2.code != 0) fail("mw_exact failed on a pair of %lld values", static_cast<long long>(s.total));
    // Compares bit patterns, so a difference in the last digit, or 0 against -0, is reported. The
    // two settings must agree exactly, not just closely.
    for (std::size_t i = 0; i < 4; ++i)
      if (bits(one[i]) != bits(other[i]))
        fail("mw_exact gave %.17g visiting every arrangement and %.17g otherwise in results[%zu]",
             one[i], other[i], i);
  }
}

void run_legacy_mc(Input& in, const Samples& s);

void run_mc(Input& in) {
  const Samples s = samples(in);
  run_legacy_mc(in, s);
  run_native(in, s, Legacy{});
}

void run_legacy_mc(Input& in, const Samples& s) {
  double w = 0;
  // For N = 4 the integer drawn is 0 to 22, so w runs from 0 to 11 in steps of 0.5, while all four
  // ranks sum to 10. With N at most 1000 the doubled bound is 1001002, which fits an int. Refused
  // sizes skip the byte and take the other branch.
  if (s.total >= 0 && in.byte() < 220) {
    // Anything from 0 to the largest rank sum, in halves as mid-ranks give.
    w = in.in(0, 2 * static_cast<int>(s.total * (s.total + 1) / 2 + 1)) / 2.0;
  } else {
    w = in.value();
  }
  const double draws = in.count(60), seed = in.seed();
  Out results(4), time = budget(in);
  Status status;
  check_return("mw_mc", mw_mc(s.first.data(), s.second.data(), &w, &s.n1, &s.n2, nullptr,
                              results.data(), &draws, &seed, time.data(), &status.code,
                              status.message.data()));
  check_call("mw_mc", status, results, time);
  // Any nonzero status, a spent budget included, must leave all the results untouched; partial
  // tails are not accepted.
  if (status.code != 0) {
    if (!results.untouched()) fail("mw_mc wrote results on status %g", status.code);
    return;
  }
  check_results("mw_mc", results, 0, true);
  if (as_count(draws) > kRepeatDraws) return;
  // The replay covers four results, one more than the range check above, so the last is tested
  // only for being repeatable.
  check_seed_replays("mw_mc", 4, [&](Out& again, Out& time_again, Status& st) {
    mw_mc(s.first.data(), s.second.data(), &w, &s.n1, &s.n2, nullptr, again.data(), &draws, &seed,
          time_again.data(), &st.code, st.message.data());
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
