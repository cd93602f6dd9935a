// Subcommands of the Kruskal-Wallis test: the data as value,group records or
// as groups given on the command line.
#include <algorithm>
#include <memory>

#include "data.hpp"
#include "grouped.hpp"
#include "host.hpp"

namespace tarvik::cli {
namespace {

struct KruskalWallisInput {
  GroupedInput groups;
  BudgetOption budget;

  void add_to(CLI::App* app) {
    groups.add_to(app);
    budget.add_to(app);
  }
};

// The data as the entries take them: values group after group and the sizes.
struct Grouped {
  std::vector<double> values;
  std::vector<double> sizes;
  std::vector<double> labels;  // from a file only
};

Grouped read_groups(const KruskalWallisInput& input) {
  Grouped data;
  const Groups groups = input.groups.read(&data.labels);
  data.values = pooled(groups);
  data.sizes = group_sizes(groups);
  if (data.sizes.empty()) throw UsageError("no groups");
  return data;
}

Report describe(const char* test, const Grouped& data, const std::array<double, 2>& results) {
  Report report;
  report.add("test", test)
      .add("statistic", results[1])
      .add("p_value", results[0])
      .add("groups", static_cast<std::int64_t>(data.sizes.size()))
      .add("elements", static_cast<std::int64_t>(data.values.size()))
      .add("group_sizes", data.sizes);
  if (!data.labels.empty()) report.add("group_labels", data.labels);
  return report;
}

void add_exact(Registry& registry) {
  auto input = std::make_shared<KruskalWallisInput>();
  CLI::App* sub =
      registry.add("kw-exact", "Exact Kruskal-Wallis test of k groups", [input](Host& host) {
        const Grouped data = read_groups(*input);
        const double k = static_cast<double>(data.sizes.size());
        std::array<double, 2> results{};
        std::array<double, 2> budget{input->budget.seconds, 0};
        StatusSlot slot;
        TARVIK_ENTRY(host.library(), kw_exact)
        (data.values.data(), data.sizes.data(), &k, nullptr, results.data(), budget.data(),
         &slot.status, slot.message.data());
        slot.check();
        host.print(describe("Kruskal-Wallis, exact", data, results));
      });
  input->add_to(sub);
}

void add_monte_carlo(Registry& registry) {
  auto input = std::make_shared<KruskalWallisInput>();
  auto mc = std::make_shared<MonteCarloOptions>();
  CLI::App* sub =
      registry.add("kw-mc", "Monte Carlo Kruskal-Wallis test of k groups", [input, mc](Host& host) {
        if (whole_number(mc->draws, "--draws") < 0)
          throw UsageError("--draws must not be negative");
        const Grouped data = read_groups(*input);
        host.prefer_seeded_generator();
        const double k = static_cast<double>(data.sizes.size());
        std::array<double, 2> results{};
        std::array<double, 2> budget{input->budget.seconds, 0};
        StatusSlot slot;
        TARVIK_ENTRY(host.library(), kw_mc)
        (data.values.data(), data.sizes.data(), &k, nullptr, results.data(), &mc->draws, &mc->seed,
         budget.data(), &slot.status, slot.message.data());
        slot.check();
        host.print(describe("Kruskal-Wallis, Monte Carlo", data, results)
                       .add("draws", static_cast<std::int64_t>(mc->draws))
                       .add("seed", mc->seed));
      });
  input->add_to(sub);
  mc->add_to(sub);
}

}  // namespace

void register_kruskal_wallis(Registry& registry) {
  add_exact(registry);
  add_monte_carlo(registry);
}

}  // namespace tarvik::cli
