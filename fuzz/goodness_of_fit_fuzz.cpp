// chisq, chisq_exact and chisq_mc, and the native tarvik_chisquare, on
// hostile counts, proportions, options and budgets.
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

struct Categories {
  double k;
  std::vector<double> observed, proportions;
  bool probabilities;  // whole non-negative counts, proportions summing to 1
};

// `limited`: the entry refuses more than 1000 categories before reading
// them; chisq has no limit and reads all k, so k stays small for it.
Categories categories(Input& in, bool limited = true) {
  Categories c;
  c.k = in.count(10);
  if (!limited && extent(c.k) > 1000) c.k = 1000;
  const std::size_t n = extent(c.k) <= 1000 ? extent(c.k) : 0;
  c.observed.resize(n);
  c.proportions.resize(n);
  bool whole = true;
  for (double& o : c.observed) {
    o = in.count(in.flag() ? 4 : 25);
    whole = whole && o >= 0 && o == std::floor(o) && o < 1e6;
  }
  const bool hostile = in.byte() >= 230;
  double sum = 0;
  for (double& p : c.proportions) sum += (p = hostile ? in.value() : in.in(1, 40));
  if (!hostile)
    for (double& p : c.proportions) p /= sum;
  c.probabilities = whole && !hostile && n > 0;
  c.observed = sized(std::move(c.observed));
  c.proportions = sized(std::move(c.proportions));
  return c;
}

void run_chisq(Input& in) {
  const Categories c = categories(in, false);
  Frozen observed(c.observed), proportions(c.proportions);
  Out statistic(1);
  check_return("chisq", chisq(c.observed.data(), c.proportions.data(), &c.k, statistic.data()));
  statistic.check_guards("chisq");
  observed.check("chisq", "observed");
  proportions.check("chisq", "proportions");
  if (!statistic.written(0)) fail("chisq wrote no statistic");
}

void run_exact(Input& in) {
  const Categories c = categories(in);
  Frozen observed(c.observed), proportions(c.proportions);
  Out results(3), time = budget(in);
  Status status;
  check_return("chisq_exact", chisq_exact(c.observed.data(), c.proportions.data(), &c.k,
                                          results.data(), time.data(), &status.code,
                                          status.message.data()));
  check_call("chisq_exact", status, results, time);
  observed.check("chisq_exact", "observed");
  proportions.check("chisq_exact", "proportions");
  if (status.code == 1 || status.code == 8) {
    if (!results.untouched() && status.code == 1) fail("chisq_exact wrote results on status 1");
    return;
  }
  if (status.code == 0 && c.probabilities)
    check_probability("chisq_exact", "the p-value", results[1], false);
}

void run_mc(Input& in) {
  Categories c = categories(in);
  // A draw costs one uniform per trial and the budget is tested between
  // draws, so the trials stay few enough for a draw to take milliseconds.
  for (double& o : c.observed)
    if (o > 1e5) o = 1e5;
  const double draws = in.count(60), seed = in.seed();
  Out results(2), time = budget(in);
  Status status;
  check_return("chisq_mc", chisq_mc(c.observed.data(), c.proportions.data(), &c.k, results.data(),
                                    &draws, &seed, time.data(), &status.code,
                                    status.message.data()));
  check_call("chisq_mc", status, results, time);
  if (status.code == 0) check_probability("chisq_mc", "the p-value", results[0], true);
  if (status.code == 0 && as_count(draws) > 0 && std::isnan(results[0]) && c.probabilities)
    fail("chisq_mc gave NaN after %d draws", as_count(draws));
  if (status.code != 0 && !results.untouched()) fail("chisq_mc wrote results on status %g", status.code);

  // One seed, one answer (MT19937-64 reseeds in full).
  if (status.code == 0 && as_count(draws) <= kRepeatDraws) {
    check_seed_replays("chisq_mc", 2, [&](Out& again, Out& time_again, Status& st) {
      chisq_mc(c.observed.data(), c.proportions.data(), &c.k, again.data(), &draws, &seed,
               time_again.data(), &st.code, st.message.data());
    });
  }
}

// The native call: whatever the input, a known status with a terminated
// message and note; on success a p-value in [0, 1] inside its interval, and
// one seed's draws twice the same.
void run_native(Input& in) {
  const std::size_t k = static_cast<std::size_t>(in.in(0, 12));
  std::vector<double> observed(k), proportions(k);
  for (double& o : observed) o = in.count(in.flag() ? 4 : 25);
  const bool given = in.flag();
  for (double& p : proportions) p = in.byte() >= 220 ? in.value() : in.in(1, 40);
  if (given && in.flag()) {
    double sum = 0;
    for (double p : proportions) sum += p;
    for (double& p : proportions) p /= sum;
  }
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = in.in(0, 2);
  o.rescale_proportions = in.flag();
  // A limit always: an exact search of 2^31 trials would run for minutes.
  o.time_limit = in.flag() ? 0.02 : 0.005;
  o.memory_limit = in.byte() >= 230 ? static_cast<std::uint64_t>(in.in(1, 1 << 14)) : 0;
  o.draws = static_cast<std::uint64_t>(in.in(0, 2500));
  o.seed = static_cast<std::uint64_t>(in.in(0, 1 << 15));
  o.pvalue_plus_one = in.flag();
  tarvik_result r;
  tarvik_result_init(&r);
  const double* p = given ? proportions.data() : nullptr;
  const int status = tarvik_chisquare(k ? observed.data() : nullptr, p, k, &o, &r);
  if (status != r.status) fail("tarvik_chisquare returned %d, its result says %d", status, r.status);
  if (status != TARVIK_OK && status != TARVIK_INVALID_INPUT && status != TARVIK_TIME_LIMIT &&
      status != TARVIK_SIZE_LIMIT)
    fail("tarvik_chisquare gave status %d: %s", status, r.message);
  if (!std::memchr(r.message, 0, sizeof r.message)) fail("tarvik_chisquare left its message open");
  if (!std::memchr(r.note, 0, sizeof r.note)) fail("tarvik_chisquare left its note open");
  if (status != TARVIK_OK) {
    if (r.message[0] == 0) fail("tarvik_chisquare gave status %d without a message", status);
    return;
  }
  check_probability("tarvik_chisquare", "the p-value", r.pvalue, false);
  if (!(r.pvalue_low <= r.pvalue && r.pvalue <= r.pvalue_high))
    fail("tarvik_chisquare: p %.17g outside its interval (%.17g, %.17g)", r.pvalue, r.pvalue_low,
         r.pvalue_high);
  if (std::isnan(r.statistic)) fail("tarvik_chisquare answered with a NaN statistic");
  if (r.method == TARVIK_METHOD_MONTE_CARLO && !r.time_limited && r.draws <= 500) {
    tarvik_result again;
    tarvik_result_init(&again);
    o.method = TARVIK_METHOD_MONTE_CARLO;
    o.time_limit = 0;
    o.draws = r.draws;
    tarvik_chisquare(observed.data(), p, k, &o, &again);
    if (again.status == TARVIK_OK && again.exceedances != r.exceedances)
      fail("tarvik_chisquare drew %llu then %llu from one seed",
           static_cast<unsigned long long>(r.exceedances),
           static_cast<unsigned long long>(again.exceedances));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  switch (in.byte() % 4) {
    case 0: run_chisq(in); break;
    case 1: run_exact(in); break;
    case 2: run_mc(in); break;
    default: run_native(in); break;
  }
  return 0;
}
