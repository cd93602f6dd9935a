// The kernel and utility entries on hostile arguments.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/arrays.hpp"
#include "support/checks.hpp"
#include "support/input.hpp"
#include "tarvik.h"

using namespace tarvik::fuzz;

namespace {

// Costs grow with these (a permutation of n, trials x count uniform draws).
constexpr int kPermutationLimit = 100000;
constexpr int kTrialLimit = 2000;

// The limit is tested on the converted count but the double itself is returned, so within the
// limit a negative or fractional value reaches the entry as drawn. With a limit of 2000, 2500
// becomes 2000.
double bounded(Input& in, int high, int limit) {
  const double v = in.count(high);
  return as_count(v) > limit ? limit : v;
}

void run_log_gamma(Input& in) {
  const double x = in.flag() ? in.value() : in.count(200);
  Out a(1), b(1);
  check_return("_lngamma", _lngamma(&x, a.data()));
  check_return("lnfactt", lnfactt(&x, b.data()));
  a.check_guards("_lngamma");
  b.check_guards("lnfactt");
  // NaN must come out exactly when NaN went in, so a zero or negative x has to give a number or an
  // infinity. The value from lnfactt is not judged.
  if (std::isnan(x) != std::isnan(a[0])) fail("_lngamma(%.17g) = %.17g", x, a[0]);
}

void run_permutation(Input& in) {
  const double n = bounded(in, in.flag() ? 20 : 2000, kPermutationLimit);
  const double keep = in.flag() ? n : in.count(30);
  const std::int32_t size = as_count(n), kept = as_count(keep);
  // The entry is expected to write the smaller of the two counts, or nothing if either is not
  // positive: n = 20 with keep = 30 gives 20 elements. A longer write should show up at the
  // guards.
  const std::size_t written = size > 0 && kept > 0 ? static_cast<std::size_t>(std::min(size, kept)) : 0;
  Out out(written);
  check_return("testfn1", testfn1(&n, &keep, out.data()));
  out.check_guards("testfn1");
  std::vector<double> seen;
  for (std::size_t i = 0; i < written; ++i) {
    // The condition is negated as a whole so that NaN, which fails every comparison, is reported
    // too.
    if (!(out[i] >= 0 && out[i] < size && out[i] == std::floor(out[i])))
      fail("testfn1 wrote %.17g, not a position of %d", out[i], size);
    seen.push_back(out[i]);
  }
  // Sorting puts equal positions side by side. With the range check above, no repeats means a full
  // permutation whenever kept is at least size.
  std::sort(seen.begin(), seen.end());
  if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) fail("testfn1 repeated a position");
}

void run_binomial(Input& in) {
  const double trials = bounded(in, 50, kTrialLimit), count = bounded(in, 20, 200);
  // Hundredths from 0 to 1, or a value that need not be a probability; the range check on the
  // draws applies to both.
  const double prob = in.flag() ? in.in(0, 100) / 100.0 : in.value();
  const std::size_t written = extent(count);
  Out out(written);
  check_return("_binomial_rnd", _binomial_rnd(&trials, &prob, &count, out.data()));
  out.check_guards("_binomial_rnd");
  // A negative number of trials counts as zero, so every draw must then be exactly 0.
  const double most = std::max(as_count(trials), 0);
  for (std::size_t i = 0; i < written; ++i)
    if (!(out[i] >= 0 && out[i] <= most)) fail("_binomial_rnd wrote %.17g of %g trials", out[i], most);
}

void run_multinomial(Input& in) {
  const double trials = bounded(in, 50, kTrialLimit), k = bounded(in, 8, 1000);
  const std::size_t n = extent(k);
  std::vector<double> weights(n);
  // The weights are not normalised and may all be zero, so the loop at the end rejects only
  // negative or NaN counts and does not compare their sum with trials.
  for (double& w : weights) w = in.flag() ? in.in(0, 9) : in.value();
  weights = sized(std::move(weights));
  const Frozen frozen(weights);
  Out out(n);
  check_return("_mvn_rnd", _mvn_rnd(&trials, weights.data(), &k, out.data()));
  out.check_guards("_mvn_rnd");
  frozen.check("_mvn_rnd", "weights");
  for (std::size_t i = 0; i < n; ++i)
    if (!(out[i] >= 0)) fail("_mvn_rnd wrote %.17g", out[i]);
}

void run_pdf(Input& in) {
  const double k = bounded(in, 6, 1000);
  const std::size_t n = extent(k);
  std::vector<double> x(n), p(n);
  bool valid = n > 0;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = in.flag() ? in.in(0, 8) : in.count(8);
    valid = valid && x[i] >= 0 && x[i] == std::floor(x[i]) && x[i] < 1e6;
    // Weights from 1 to 9 keep the sum positive, so the division below is defined: 2 and 6 become
    // 0.25 and 0.75. A hostile input overwrites them and the sum goes unused.
    sum += (p[i] = in.in(1, 9));
  }
  const bool hostile = in.byte() >= 230;
  for (double& q : p) q = hostile ? in.value() : q / sum;
  x = sized(std::move(x));
  p = sized(std::move(p));
  Out out(1);
  check_return("_mnv_pdf", _mnv_pdf(x.data(), p.data(), &k, out.data()));
  out.check_guards("_mnv_pdf");
  // Each category adds up to the log-gamma series error (about 2e-11 at
  // ln 0!) to the logarithm.
  const double slack = 4e-11 * static_cast<double>(n);
  // An error of s in the logarithm scales the result by about 1 + s. With six categories the slack
  // is 2.4e-10, so a probability that far above 1 still passes.
  if (valid && !hostile) check_probability("_mnv_pdf", "the probability", out[0] / (1 + slack), false);
}

void run_utilities(Input& in) {
  const double n = in.flag() ? in.in(-2, 12) : in.count(600);
  Message listing;
  check_return("perms", perms(&n, listing.data()));
  listing.check("perms");

  Out squares(10);
  check_return("sumsq", sumsq(nullptr, squares.data()));
  squares.check_guards("sumsq");

  const double count = bounded(in, 16, 64), scale = in.value();
  // The values and the output both take their length from the count handed to product, so the two
  // buffers and the argument must change together.
  std::vector<double> values = sized(in.values(extent(count)));
  Out out(extent(count));
  check_return("product", product(out.data(), values.data(), &count, &scale));
  out.check_guards("product");
  check_return("testfn", testfn());

  // Mixes the small choices 0 to 2 with arbitrary values; only the return value is checked.
  const double choice = in.flag() ? in.in(0, 2) : in.value();
  check_return("randtype", randtype(&choice));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  // The first byte picks the runner and the rest feeds it, so changing the cases or the order of
  // reads changes what a stored input exercises.
  switch (in.byte() % 6) {
    case 0: run_log_gamma(in); break;
    case 1: run_permutation(in); break;
    case 2: run_binomial(in); break;
    case 3: run_multinomial(in); break;
    case 4: run_pdf(in); break;
    default: run_utilities(in); break;
  }
  return 0;
}
