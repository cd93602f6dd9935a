// mb_exact and mb_mc on hostile groups, median switches and budgets.
#include <cmath>
#include <cstdint>

#include "support/arrays.hpp"
#include "support/checks.hpp"
#include "support/groups.hpp"
#include "support/input.hpp"
#include "tarvik.h"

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

void run_exact(Input& in) {
  // No limit on the pool: sizes stay small.
  const Groups g = groups(in, 5, in.flag() ? 4 : 12, -1);
  const Frozen data(g.data), sizes(g.sizes);
  Out results(2), time = budget(in, 3);
  time.data()[2] = median_switch(in);
  Status status;
  check_return("mb_exact", mb_exact(g.data.data(), g.sizes.data(), &g.k, nullptr, results.data(),
                                    time.data(), &status.code, status.message.data()));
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
