// kw_exact and kw_mc on hostile groups, sizes and budgets, then
// tarvik_kruskal on the same data where the sizes are ones it can read.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "support/arrays.hpp"
#include "support/checks.hpp"
#include "support/groups.hpp"
#include "support/input.hpp"
#include "rank_tests_native.hpp"
#include "tarvik.h"
#include "tarvik/api.h"

using namespace tarvik::fuzz;

namespace {

// The groups, and what the legacy exact entry answered (status 0 and its
// p-value, or NaN when it did not run).
struct Legacy {
  Groups g;
  double status = 1;
  double p = std::numeric_limits<double>::quiet_NaN();
};

Legacy run_exact(Input& in) {
  Legacy legacy;
  legacy.g = groups(in, 4, in.flag() ? 3 : 8, 1000);
  const Groups& g = legacy.g;
  const Frozen data(g.data), sizes(g.sizes);
  Out results(2), time = budget(in);
  Status status;
  check_return("kw_exact", kw_exact(g.data.data(), g.sizes.data(), &g.k, nullptr, results.data(),
                                    time.data(), &status.code, status.message.data()));
  check_call("kw_exact", status, results, time);
  data.check("kw_exact", "data");
  sizes.check("kw_exact", "group sizes");
  if (refused("kw_exact", status, results)) return legacy;
  check_probability("kw_exact", "the p-value", results[0], status.code == 7);
  if (status.code == 0 && !(results[1] >= 0) && !std::isinf(results[1]))
    fail("kw_exact gave H = %.17g", results[1]);
  legacy.status = status.code;
  legacy.p = results[0];
  return legacy;
}

Legacy run_mc(Input& in) {
  Legacy legacy;
  legacy.g = groups(in, 5, 10, 1000);
  const Groups& g = legacy.g;
  const double draws = in.count(60), seed = in.seed();
  Out results(2), time = budget(in);
  Status status;
  check_return("kw_mc", kw_mc(g.data.data(), g.sizes.data(), &g.k, nullptr, results.data(), &draws,
                              &seed, time.data(), &status.code, status.message.data()));
  check_call("kw_mc", status, results, time);
  if (refused("kw_mc", status, results)) return legacy;
  check_probability("kw_mc", "the p-value", results[0], true);
  if (status.code != 0 || as_count(draws) > kRepeatDraws) return legacy;
  check_seed_replays("kw_mc", 2, [&](Out& again, Out& time_again, Status& st) {
    kw_mc(g.data.data(), g.sizes.data(), &g.k, nullptr, again.data(), &draws, &seed,
          time_again.data(), &st.code, st.message.data());
  });
  return legacy;
}

// The legacy call's data through tarvik_kruskal; now and then a size that
// the native call must refuse before it reads any data.
void run_native(Input& in, const Legacy& legacy) {
  const Groups& g = legacy.g;
  if (!g.accepted) return;
  std::vector<std::size_t> sizes;
  for (std::int32_t i = 0; i < as_count(g.k); ++i) {
    sizes.push_back(static_cast<std::size_t>(as_count(g.sizes[static_cast<std::size_t>(i)])));
  }
  if (!sizes.empty() && in.byte() >= 240) {
    static constexpr std::size_t kHostile[] = {std::size_t{1} << 31, 2147483647,
                                               std::numeric_limits<std::size_t>::max()};
    sizes[static_cast<std::size_t>(in.in(0, static_cast<int>(sizes.size()) - 1))] =
        kHostile[in.in(0, 2)];
  }
  const tarvik_options o = native_options(in);
  tarvik_result r;
  tarvik_result_init(&r);
  const int status = tarvik_kruskal(g.data.data(), sizes.data(), sizes.size(), &o, &r);
  check_native("tarvik_kruskal", status, r);
  check_agree("tarvik_kruskal", r, o.method, legacy.status, legacy.p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const Legacy legacy = in.flag() ? run_exact(in) : run_mc(in);
  run_native(in, legacy);
  return 0;
}
