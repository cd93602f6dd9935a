// mb_exact and mb_mc on hostile groups, median switches and budgets, and the
// native call on the same groups: its status, message, p-value and table,
// and its exact p-value against mb_exact's where both answered.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/budget.hpp"
#include "median_test/mb_exact.hpp"
#include "median_test/median_test.hpp"
#include "support/arrays.hpp"
#include "support/checks.hpp"
#include "support/groups.hpp"
#include "support/input.hpp"
#include "tarvik.h"
#include "tarvik/api.h"

using namespace tarvik::fuzz;

namespace {

double median_switch(Input& in) {
  switch (in.byte() % 4) {
    case 0: return 1;
    case 1: return 0;
    case 2: return in.value();
    default: return 1.5;
  }
}

// mb_exact's p-value by its engine and weights, the vectors ordered by T
// (its own answer) or by the chi-square; NaN if the walk did not end.
double entry_engine_p(const Groups& g, bool at_or_above, tarvik::median_test::Ordering ordering) {
  namespace mt = tarvik::median_test;
  std::vector<std::int32_t> sizes;
  mt::MedianProblem problem;
  for (double s : g.sizes) {
    sizes.push_back(as_count(s));
    problem.total += sizes.back();
  }
  const std::vector<std::int64_t> counts =
      mt::counts_above(g.data, sizes, mt::grand_median(g.data), at_or_above);
  problem.sizes = sizes;
  for (std::int64_t a : counts) problem.above += a;
  problem.ordering = ordering;
  problem.observed = mt::mb_statistic(counts, sizes, problem.above, problem.total, ordering);
  const mt::GroupTerms terms = mt::group_terms(problem);
  Out time = roomy_budget();
  tarvik::frame::Budget budget(time.data());
  budget.start();
  tarvik::frame::PacedCheck paced(budget, mt::kWalkStepsPerClockRead);
  const mt::MedianOutcome outcome = mt::mb_group_walk(terms, paced);
  return outcome.ending.complete() ? outcome.weight / terms.all : NAN;
}

// tarvik_median_test on the legacy call's groups, with the same rule for
// ties (or now and then a hostile one), a short time limit and perhaps a
// small memory ceiling. `legacy_p` is mb_exact's complete p-value, or NaN.
void run_native(Input& in, const Groups& g, double median_switch, int method, double draws,
                double legacy_p) {
  if (!g.accepted) return;
  std::vector<size_t> sizes;
  for (double s : g.sizes) sizes.push_back(static_cast<size_t>(as_count(s)));
  const size_t k = static_cast<size_t>(as_count(g.k));
  int ties = median_switch == 1 ? TARVIK_TIES_ABOVE : TARVIK_TIES_BELOW;
  if (in.byte() >= 250) ties = static_cast<int>(in.byte()) - 128;
  tarvik_options options;
  tarvik_options_init(&options);
  options.method = method;
  options.time_limit = 0.02;
  options.draws = static_cast<uint64_t>(draws > 0 && draws < 1e4 ? draws : 60);
  options.seed = in.byte();
  if (in.byte() >= 240) options.memory_limit = 64 + 97 * static_cast<uint64_t>(in.byte());
  tarvik_result r;
  tarvik_result_init(&r);
  std::vector<double> table(2 * k + 2, -7);
  const int status = tarvik_median_test(g.data.data(), sizes.data(), k, ties, table.data(),
                                        &options, &r);
  const char* name = "tarvik_median_test";
  if (status != r.status) fail("%s returned %d but recorded %d", name, status, r.status);
  if (!std::memchr(r.message, '\0', sizeof r.message)) fail("%s left its message unterminated", name);
  if (status != TARVIK_OK) {
    if (status != TARVIK_INVALID_INPUT && status != TARVIK_TIME_LIMIT &&
        status != TARVIK_SIZE_LIMIT)
      fail("%s gave status %d: %s", name, status, r.message);
    if (r.message[0] == '\0') fail("%s gave status %d without a message", name, status);
    if (table[0] != -7) fail("%s wrote its table on status %d", name, status);
    return;
  }
  if (r.message[0] != '\0') fail("%s succeeded with the message \"%s\"", name, r.message);
  check_probability(name, "the p-value", r.pvalue, false);
  if (!(r.pvalue <= 1)) fail("%s gave p = %.17g", name, r.pvalue);
  if (!(r.pvalue_low <= r.pvalue && r.pvalue <= r.pvalue_high))
    fail("%s gave p = %.17g outside its interval", name, r.pvalue);
  if (!(r.statistic >= 0) || !std::isfinite(r.median)) fail("%s gave no statistic or median", name);
  for (size_t j = 0; j < k; ++j) {
    if (table[j] + table[k + j] != static_cast<double>(sizes[j]))
      fail("%s gave a table whose column %zu does not hold its group", name, j);
  }
  if (table[2 * k] != -7) fail("%s wrote past its table", name);
  // The same answer as the entry where both answered (the entry's median of
  // two huge middle values passes the double range; the native one does
  // not), unless the entry's tolerance on T tied vectors that differ: T is
  // about N, its tolerance some 1.5e-8 N^2 in chi-square units, enough past
  // a few dozen observations. Then the entry's engine ordered by the
  // chi-square must agree.
  const double legacy_median = tarvik::median_test::grand_median(g.data);
  if (r.method != TARVIK_METHOD_EXACT || std::isnan(legacy_p) || !std::isfinite(legacy_median) ||
      std::fabs(r.pvalue - legacy_p) <= 1e-9 * legacy_p)
    return;
  namespace mt = tarvik::median_test;
  const bool at_or_above = ties == TARVIK_TIES_ABOVE;
  const double by_t = entry_engine_p(g, at_or_above, mt::Ordering::brown_mood_t);
  const double by_chisq = entry_engine_p(g, at_or_above, mt::Ordering::chi_square);
  if (!(std::fabs(by_t - by_chisq) > 1e-12 * by_t))
    fail("%s gave p = %.17g, mb_exact %.17g", name, r.pvalue, legacy_p);
  if (std::fabs(r.pvalue - by_chisq) > 1e-9 * by_chisq)
    fail("%s gave p = %.17g, mb_exact's engine ordered by the chi-square %.17g", name, r.pvalue,
         by_chisq);
}

void run_exact(Input& in) {
  // No limit on the pool: sizes stay small.
  const Groups g = groups(in, 5, in.flag() ? 4 : 12, -1);
  const Frozen data(g.data), sizes(g.sizes);
  Out results(2), time = budget(in, 3);
  time.data()[2] = median_switch(in);
  Status status;
  check_return("mb_exact", mb_exact(g.data.data(), g.sizes.data(), &g.k, nullptr, results.data(),
                                    time.data(), &status.code, status.message.data()));
  run_native(in, g, time[2], in.flag() ? TARVIK_METHOD_EXACT : TARVIK_METHOD_AUTO, 0,
             status.code == 0 ? results[0] : NAN);
  check_call("mb_exact", status, results, time);
  data.check("mb_exact", "data");
  sizes.check("mb_exact", "group sizes");
  if (refused("mb_exact", status, results)) return;
  if (status.code == 0) check_probability("mb_exact", "the p-value", results[0], false);
}

void run_mc(Input& in) {
  const Groups g = groups(in, 5, 12, 1000);
  const double draws = in.count(60), seed = in.seed();
  Out results(2), time = budget(in, 3);
  time.data()[2] = median_switch(in);
  Status status;
  check_return("mb_mc", mb_mc(g.data.data(), g.sizes.data(), &g.k, nullptr, results.data(), &draws,
                              &seed, time.data(), &status.code, status.message.data()));
  run_native(in, g, time[2], TARVIK_METHOD_MONTE_CARLO, draws, NAN);
  check_call("mb_mc", status, results, time);
  if (status.code != 0) {
    if (!results.untouched()) fail("mb_mc wrote results on status %g", status.code);
    return;
  }
  check_probability("mb_mc", "the p-value", results[0], true);
  if (as_count(draws) > kRepeatDraws) return;
  const double median_switch_slot = time[2];
  check_seed_replays(
      "mb_mc", 2,
      [&](Out& again, Out& time_again, Status& st) {
        time_again.data()[2] = median_switch_slot;
        mb_mc(g.data.data(), g.sizes.data(), &g.k, nullptr, again.data(), &draws, &seed,
              time_again.data(), &st.code, st.message.data());
      },
      3);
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
