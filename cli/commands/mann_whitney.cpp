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

void add_mw_exact(Registry& registry) {
  auto input = std::make_shared<TwoSampleInput>();
  auto budget = std::make_shared<BudgetOption>();
  auto visit_all = std::make_shared<bool>(false);
  CLI::App* sub = registry.add(
      "mw-exact", "Exact Mann-Whitney rank-sum test",
      "Exact Mann-Whitney rank-sum test: W and its tails over every arrangement of the pooled "
      "ranks",
      [input, budget, visit_all](Host& host) {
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
        host.print(Report()
                       .add("w", results[0])
                       .add("p_lower", results[1])
                       .add("p_upper", results[2])
                       .add("p_two_sided", results[3])
                       .add("n1", static_cast<std::int64_t>(x.size()))
                       .add("n2", static_cast<std::int64_t>(y.size())));
      });
  input->add_to(sub);
  sub->add_flag("--visit-all", *visit_all,
                "Count every arrangement singly instead of whole subtrees at once (same "
                "results, slower)");
  budget->add_to(sub);
}

void add_mw_mc(Registry& registry) {
  auto input = std::make_shared<TwoSampleInput>();
  auto budget = std::make_shared<BudgetOption>();
  auto mc = std::make_shared<MonteCarloOptions>();
  auto w_option = std::make_shared<double>(NAN);
  CLI::App* sub = registry.add(
      "mw-mc", "Monte Carlo Mann-Whitney rank-sum test",
      "Monte Carlo Mann-Whitney rank-sum test: the tails of W over random permutations of the "
      "pooled ranks",
      [input, budget, mc, w_option](Host& host) {
        std::vector<double> x, y;
        input->read(x, y);
        const long long draws = whole_number(mc->draws, "--draws");
        const long long seed = whole_number(mc->seed, "--seed");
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
        host.print(Report()
                       .add("w", results[3])
                       .add("p_lower", results[1])
                       .add("p_upper", results[0])
                       .add("p_two_sided", results[2])
                       .add("draws", static_cast<std::int64_t>(draws))
                       .add("seed", static_cast<std::int64_t>(seed))
                       .add("n1", static_cast<std::int64_t>(x.size()))
                       .add("n2", static_cast<std::int64_t>(y.size())));
      });
  input->add_to(sub);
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
