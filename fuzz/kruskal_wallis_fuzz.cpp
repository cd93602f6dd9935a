// kw_exact and kw_mc on hostile groups, sizes and budgets.
#include <cmath>
#include <cstdint>

#include "support/arrays.hpp"
#include "support/checks.hpp"
#include "support/groups.hpp"
#include "support/input.hpp"
#include "tarvik.h"

using namespace tarvik::fuzz;

namespace {

void run_exact(Input& in) {
  const Groups g = groups(in, 4, in.flag() ? 3 : 8, 1000);
  const Frozen data(g.data), sizes(g.sizes);
  Out results(2), time = budget(in);
  Status status;
  check_return("kw_exact", kw_exact(g.data.data(), g.sizes.data(), &g.k, nullptr, results.data(),
                                    time.data(), &status.code, status.message.data()));
  check_call("kw_exact", status, results, time);
  data.check("kw_exact", "data");
  sizes.check("kw_exact", "group sizes");
  if (refused("kw_exact", status, results)) return;
  check_probability("kw_exact", "the p-value", results[0], status.code == 7);
  if (status.code == 0 && !(results[1] >= 0) && !std::isinf(results[1]))
    fail("kw_exact gave H = %.17g", results[1]);
}

void run_mc(Input& in) {
  const Groups g = groups(in, 5, 10, 1000);
  const double draws = in.count(60), seed = in.seed();
  Out results(2), time = budget(in);
  Status status;
  check_return("kw_mc", kw_mc(g.data.data(), g.sizes.data(), &g.k, nullptr, results.data(), &draws,
                              &seed, time.data(), &status.code, status.message.data()));
  check_call("kw_mc", status, results, time);
  if (refused("kw_mc", status, results)) return;
  check_probability("kw_mc", "the p-value", results[0], true);
  if (status.code != 0 || as_count(draws) > kRepeatDraws) return;
  check_seed_replays("kw_mc", 2, [&](Out& again, Out& time_again, Status& st) {
    kw_mc(g.data.data(), g.sizes.data(), &g.k, nullptr, again.data(), &draws, &seed,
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
