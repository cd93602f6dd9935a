// Subcommands of the Mann-Whitney rank-sum test.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "data.hpp"
#include "grouped.hpp"
#include "host.hpp"

namespace tarvik::cli {
namespace {

// W as the library defines it: the sum of the first sample's ranks in the
// pooled data, counted from 1, tied values sharing the mean of their places.
// The order is the library's: numbers ascending, NaN last, NaNs tied.
double rank_sum_of_first(const std::vector<double>& x, const std::vector<double>& y) {
  std::vector<double> pool = x;
  pool.insert(pool.end(), y.begin(), y.end());
  auto less = [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); };
  std::vector<std::size_t> order(pool.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return less(pool[a], pool[b]); });
  std::vector<double> rank(pool.size());
  for (std::size_t first = 0; first < order.size();) {
    std::size_t last = first + 1;
    while (last < order.size() && !less(pool[order[first]], pool[order[last]])) ++last;
    for (std::size_t k = first; k < last; ++k) {
      rank[order[k]] = static_cast<double>(first + last + 1) * 0.5;
    }
    first = last;
  }
  double w = 0;
  for (std::size_t i = 0; i < x.size(); ++i) w += rank[i];
  return w;
}

// The shared fields: W, the two-sided p-value, then the named tails.
Report describe(const char* test, double w, double lower, double upper, double two_sided) {
  Report report;
  report.add("test", std::string(test))
      .add("statistic", w)
      .add("p_value", Probability{two_sided})
      .add("p_lower", Probability{lower})
      .add("p_upper", Probability{upper});
  return report;
}

constexpr const char* kStatisticNote =
    "The statistic is W, the rank sum of the first sample (mid-ranks for ties); the p-value is "
    "two-sided, |S - E| >= |W - E|, and p lower and p upper are the tails S <= W and S >= W.";

void add_mw_exact(Registry& registry) {
  auto input = std::make_shared<TwoSampleInput>();
  auto budget = std::make_shared<BudgetOption>();
  auto visit_all = std::make_shared<bool>(false);
  TestCommand command = exact_search(input, *budget, "mw-mc");
  command.run = [input, budget, visit_all](Host& host) {
    std::vector<double> x, y;
    input->read(x, y);
    const double n1 = static_cast<double>(x.size()), n2 = static_cast<double>(y.size());
    const double visit = *visit_all ? 1 : 0;
    double results[4] = {0, 0, 0, 0};
    double record[2] = {budget->seconds, 0};
    StatusSlot slot;
    TARVIK_ENTRY(host.library(), mw_exact)
    (x.data(), y.data(), &n1, &n2, &visit, results, record, &slot.status, slot.message.data());
    slot.check();
    return describe("Mann-Whitney, exact", results[0], results[1], results[2], results[3])
        .add("n1", static_cast<std::int64_t>(x.size()))
        .add("n2", static_cast<std::int64_t>(y.size()));
  };
  command.fields = [] {
    return std::vector<std::string>{"test",    "statistic", "p_value", "p_lower",
                                    "p_upper", "n1",        "n2"};
  };
  CLI::App* sub = registry.add_test(
      "mw-exact", "Exact Mann-Whitney rank-sum test",
      std::string("Exact Mann-Whitney rank-sum test: the exact distribution of W over every "
                  "arrangement of the pooled ranks, counted by rank sum. ") +
          kStatisticNote,
      std::move(command));
  sub->add_flag("--visit-all", *visit_all,
                "Visit every arrangement singly, the reference walk, instead of counting them by "
                "rank sum (same results, exponentially slower)");
  budget->add_to(sub);
}

void add_mw_mc(Registry& registry) {
  auto input = std::make_shared<TwoSampleInput>();
  auto budget = std::make_shared<BudgetOption>();
  auto mc = std::make_shared<MonteCarloOptions>();
  auto w_option = std::make_shared<double>(NAN);
  TestCommand command = timed_test(input, *budget, true);
  command.run = [input, budget, mc, w_option](Host& host) {
    std::vector<double> x, y;
    input->read(x, y);
    mc->check();
    const double w = std::isnan(*w_option) ? rank_sum_of_first(x, y) : *w_option;
    host.prefer_seeded_generator();
    const double n1 = static_cast<double>(x.size()), n2 = static_cast<double>(y.size());
    const double ignored = 0;
    double results[4] = {0, 0, 0, 0};
    double record[2] = {budget->seconds, 0};
    StatusSlot slot;
    TARVIK_ENTRY(host.library(), mw_mc)
    (x.data(), y.data(), &w, &n1, &n2, &ignored, results, &mc->draws, &mc->seed, record,
     &slot.status, slot.message.data());
    slot.check();
    Report report =
        describe("Mann-Whitney, Monte Carlo", results[3], results[1], results[0], results[2]);
    mc->add_to(report);
    return report.add("n1", static_cast<std::int64_t>(x.size()))
        .add("n2", static_cast<std::int64_t>(y.size()));
  };
  command.fields = [] {
    return std::vector<std::string>{"test",  "statistic", "p_value", "p_lower", "p_upper",
                                    "draws", "seed",      "n1",      "n2"};
  };
  CLI::App* sub = registry.add_test(
      "mw-mc", "Monte Carlo Mann-Whitney rank-sum test",
      std::string("Monte Carlo Mann-Whitney rank-sum test over random permutations of the pooled "
                  "ranks. ") +
          kStatisticNote,
      std::move(command));
  sub->add_option("--w", *w_option,
                  "The observed rank sum to test (default: computed from the samples, as "
                  "mw-exact reports it)");
  mc->add_to(sub);
  budget->add_to(sub);
}

}  // namespace

void register_mann_whitney(Registry& registry) {
  add_mw_exact(registry);
  add_mw_mc(registry);
}

}  // namespace tarvik::cli
