// Native calls from many threads at once give what serial calls give: each
// call owns its generator, clock and scratch. Run under ThreadSanitizer too
// (make test-tsan), where any shared write between calls is a failure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tarvik/api.h"

namespace {

// Builds a list of library calls, runs each one serially under two seeds to get reference
// outcomes, then has sixteen threads repeat the whole list and compares every outcome with its
// reference. The input vectors are shared and const, while each call gets its own options and
// result in run(). An Outcome holds doubles as bit patterns, so agreement means identical bits,
// not closeness.
struct Outcome {
  int status = -1;
  std::uint64_t statistic = 0, pvalue = 0, draws = 0, exceedances = 0;
  bool operator==(const Outcome&) const = default;
};

std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

using Call = std::function<int(const tarvik_options*, tarvik_result*)>;

struct Case {
  std::string name;
  Call call;
  int method;
};

std::vector<Case> cases() {
  // Static storage lets the captureless lambdas below name these vectors, and keeps the data alive
  // after cases() returns.
  static const std::vector<double> observed = {8, 3, 5, 9, 2, 7};
  static const std::vector<double> table22 = {12, 5, 3, 14};
  static const std::vector<double> table33 = {4, 1, 3, 2, 6, 1, 0, 3, 5};
  static const std::vector<double> table2xc = {2, 5, 8, 4, 9, 6, 3, 5};
  static const std::vector<double> x = {1.2, 3.4, 2.2, 5.1, 0.7, 3.3, 2.9, 4.4, 1.9};
  static const std::vector<double> y = {2.5, 4.1, 6.3, 5.5, 3.9, 7.2, 4.8, 6.6};
  static const std::vector<double> pooled = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3};
  // Splits pooled into consecutive groups: 6 + 5 + 7 = 18, its full length. The sum must stay
  // equal to that length if either vector changes.
  static const std::vector<std::size_t> sizes = {6, 5, 7};
  static const std::vector<double> blocks = {1, 2, 3, 4, 2, 1, 4, 3, 1, 3, 2, 4,
                                              4, 2, 1, 3, 1, 2, 4, 3, 2, 1, 3, 4};
  std::vector<Case> out;
  // Nine calls under two methods make 18 cases, the exact ones at 0 to 8 and the Monte Carlo ones
  // at 9 to 17.
  for (int method : {TARVIK_METHOD_EXACT, TARVIK_METHOD_MONTE_CARLO}) {
    out.push_back({"chisquare", [](auto o, auto r) {
                     return tarvik_chisquare(observed.data(), nullptr, observed.size(), o, r);
                   }, method});
    out.push_back({"fisher 2x2", [](auto o, auto r) {
                     return tarvik_fisher_exact(table22.data(), 2, 2, o, r);
                   }, method});
    out.push_back({"fisher 3x3", [](auto o, auto r) {
                     return tarvik_fisher_exact(table33.data(), 3, 3, o, r);
                   }, method});
    out.push_back({"table 2xc", [](auto o, auto r) {
                     return tarvik_table_2xc(table2xc.data(), 4, TARVIK_2XC_LINEAR, nullptr, NAN, o, r);
                   }, method});
    out.push_back({"mann-whitney", [](auto o, auto r) {
                     return tarvik_mannwhitneyu(x.data(), x.size(), y.data(), y.size(), o, r);
                   }, method});
    out.push_back({"kruskal", [](auto o, auto r) {
                     return tarvik_kruskal(pooled.data(), sizes.data(), sizes.size(), o, r);
                   }, method});
    out.push_back({"friedman", [](auto o, auto r) {
                     return tarvik_friedman(blocks.data(), 6, 4, o, r);
                   }, method});
    out.push_back({"ks", [](auto o, auto r) {
                     return tarvik_ks_2samp(x.data(), x.size(), y.data(), y.size(), o, r);
                   }, method});
    out.push_back({"median", [](auto o, auto r) {
                     return tarvik_median_test(pooled.data(), sizes.data(), sizes.size(),
                                               TARVIK_TIES_BELOW, nullptr, o, r);
                   }, method});
  }
  return out;
}

Outcome run(const Case& c, std::uint64_t seed) {
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = c.method;
  o.draws = 3000;
  o.seed = seed;
  tarvik_result r;
  tarvik_result_init(&r);
  const int status = c.call(&o, &r);
  return {status, bits(r.statistic), bits(r.pvalue), r.draws, r.exceedances};
}

TEST(NativeThreads, SixteenThreadsGiveTheSerialResults) {
  const std::vector<Case> all = cases();
  constexpr int kSeeds = 2;
  std::vector<Outcome> serial;
  for (const Case& c : all) {
    for (int s = 0; s < kSeeds; ++s) {
      // Entry i belongs to case i / kSeeds and seed i % kSeeds + 11; entry 7 is case 3 with seed
      // 12. The threads rely on this order to find the matching call.
      serial.push_back(run(c, static_cast<std::uint64_t>(s) + 11));
      // Without this check, a call that failed the same way everywhere would still count as
      // agreement.
      EXPECT_EQ(serial.back().status, TARVIK_OK) << c.name;
    }
  }
  constexpr int kThreads = 16;
  // Sized in full before any thread starts, so no row moves and each thread writes only to its
  // own.
  std::vector<std::vector<Outcome>> seen(kThreads, std::vector<Outcome>(serial.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it; the rest is captured by reference and
    // outlives the joins.
    threads.emplace_back([&, t] {
      // Each thread walks the cases from its own starting point, so that
      // different inputs run side by side.
      for (std::size_t step = 0; step < serial.size(); ++step) {
        // With 36 entries the starts all differ: thread 7 begins at 35, thread 8 at 40 % 36 = 4.
        // The wrap-around still takes each thread through every entry once.
        const std::size_t i = (step + static_cast<std::size_t>(t) * 5) % serial.size();
        const Case& c = all[i / kSeeds];
        seen[static_cast<std::size_t>(t)][i] = run(c, static_cast<std::uint64_t>(i % kSeeds) + 11);
      }
    });
  }
  // Joining first makes every write to seen visible here before the comparison reads it.
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    for (std::size_t i = 0; i < serial.size(); ++i) {
      EXPECT_EQ(seen[static_cast<std::size_t>(t)][i], serial[i])
          << all[i / kSeeds].name << " (method " << all[i / kSeeds].method << ") on thread " << t;
    }
  }
}

}  // namespace
