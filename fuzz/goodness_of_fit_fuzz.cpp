// chisq, chisq_exact and chisq_mc on hostile counts, proportions and budgets.
#include <cmath>
#include <cstdint>

#include "support/arrays.hpp"
#include "support/checks.hpp"
#include "support/input.hpp"
#include "tarvik.h"

using namespace tarvik::fuzz;

namespace {

struct Categories {
  // Passed to the entries by address as a double, so it can hold a count that the two vectors do
  // not match.
  double k;
  std::vector<double> observed, proportions;
  bool probabilities;  // whole non-negative counts, proportions summing to 1
};

// `limited`: the entry refuses more than 1000 categories before reading
// them; chisq has no limit and reads all k, so k stays small for it.
Categories categories(Input& in, bool limited = true) {
  Categories c;
  c.k = in.count(10);
  // Only run_chisq asks for this cap: a drawn count of 5000 becomes 1000, so n below covers every
  // category that chisq will read.
  if (!limited && extent(c.k) > 1000) c.k = 1000;
  // Past 1000 the vectors get no drawn values while c.k keeps its large value, so the entry has to
  // refuse on the count alone.
  const std::size_t n = extent(c.k) <= 1000 ? extent(c.k) : 0;
  c.observed.resize(n);
  c.proportions.resize(n);
  bool whole = true;
  for (double& o : c.observed) {
    o = in.count(in.flag() ? 4 : 25);
    // NaN fails o >= 0 and an infinity fails the upper bound, so whole also implies finite counts.
    whole = whole && o >= 0 && o == std::floor(o) && o < 1e6;
  }
  // Bytes 230 to 255 leave raw values as the proportions. Otherwise weights of at least 1 are
  // divided by their sum, which therefore cannot be zero: 10 and 30 become 0.25 and 0.75.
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
  // Status 1 must leave the results untouched, while status 8 may come with some written. Neither
  // reaches the p-value check.
  if (status.code == 1 || status.code == 8) {
    if (!results.untouched() && status.code == 1) fail("chisq_exact wrote results on status 1");
    return;
  }
  if (status.code == 0 && c.probabilities)
    check_probability("chisq_exact", "the p-value", results[1], false);
}

void run_mc(Input& in) {
  // Not const, because the counts are lowered in place. A whole count of 500000 becomes 100000,
  // still whole, so c.probabilities stays true.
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
  // The check above lets NaN through; here it is an error once at least one draw was asked for on
  // proper probabilities.
  if (status.code == 0 && as_count(draws) > 0 && std::isnan(results[0]) && c.probabilities)
    fail("chisq_mc gave NaN after %d draws", as_count(draws));
  if (status.code != 0 && !results.untouched()) fail("chisq_mc wrote results on status %g", status.code);

  // One seed, one answer (MT19937-64 reseeds in full).
  if (status.code == 0 && as_count(draws) <= kRepeatDraws) {
    // The first run's results are not handed over, so the helper can compare only the runs it
    // makes itself, on the same data, draws and seed.
    check_seed_replays("chisq_mc", 2, [&](Out& again, Out& time_again, Status& st) {
      chisq_mc(c.observed.data(), c.proportions.data(), &c.k, again.data(), &draws, &seed,
               time_again.data(), &st.code, st.message.data());
    });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  switch (in.byte() % 3) {
    case 0: run_chisq(in); break;
    case 1: run_exact(in); break;
    default: run_mc(in); break;
  }
  return 0;
}
