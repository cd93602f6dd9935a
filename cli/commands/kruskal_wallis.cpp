// Subcommands of the Kruskal-Wallis test: the data as value,group records or
// as groups given on the command line.
#include <algorithm>
#include <memory>

#include "data.hpp"
#include "grouped.hpp"
#include "host.hpp"

namespace tarvik::cli {
namespace {

// The data as the entries take them: values group after group and the sizes.
struct Grouped {
  std::vector<double> values;
  std::vector<double> sizes;
  std::vector<double> labels;  // from a file only
};

Grouped read_groups(const GroupedInput& input) {
  Grouped data;
  const Groups groups = input.read(&data.labels);
  data.values = pooled(groups);
  data.sizes = group_sizes(groups);
  if (data.sizes.empty()) throw UsageError("no groups");
  return data;
}

Report describe(const char* test, const Grouped& data, const std::array<double, 2>& results) {
  Report report;
  report.add("test", std::string(test))
      .add("statistic", results[1])
      .add("p_value", Probability{results[0]})
      .add("groups", static_cast<std::int64_t>(data.sizes.size()))
      .add("elements", static_cast<std::int64_t>(data.values.size()))
      .add("group_sizes", data.sizes);
  if (!data.labels.empty()) report.add("group_labels", data.labels);
  return report;
}

// The fields of a batch run, whose groups come without labels.
std::vector<std::string> batch_fields(bool monte_carlo) {
  std::vector<std::string> fields{"test",   "statistic", "p_value",
                                  "groups", "elements",  "group_sizes"};
  if (monte_carlo) fields.insert(fields.end(), {"draws", "seed"});
  return fields;
}

void add_exact(Registry& registry) {
  auto input = std::make_shared<GroupedInput>();
  auto budget = std::make_shared<BudgetOption>();
  TestCommand command = exact_search(input, *budget, "kw-mc");
  command.run = [input, budget](Host& host) {
    const Grouped data = read_groups(*input);
    const double k = static_cast<double>(data.sizes.size());
    std::array<double, 2> results{};
    std::array<double, 2> record{budget->seconds, 0};
    StatusSlot slot;
    TARVIK_ENTRY(host.library(), kw_exact)
    (data.values.data(), data.sizes.data(), &k, nullptr, results.data(), record.data(),
     &slot.status, slot.message.data());
    slot.check();
    return describe("Kruskal-Wallis, exact", data, results);
  };
  command.fields = [] { return batch_fields(false); };
  CLI::App* sub = registry.add_test("kw-exact", "Exact Kruskal-Wallis test of k groups", "",
                                    std::move(command));
  budget->add_to(sub);
}

void add_monte_carlo(Registry& registry) {
  auto input = std::make_shared<GroupedInput>();
  auto budget = std::make_shared<BudgetOption>();
  auto mc = std::make_shared<MonteCarloOptions>();
  TestCommand command = timed_test(input, *budget, true);
  command.run = [input, budget, mc](Host& host) {
    mc->check();
    const Grouped data = read_groups(*input);
    host.prefer_seeded_generator();
    const double k = static_cast<double>(data.sizes.size());
    std::array<double, 2> results{};
    std::array<double, 2> record{budget->seconds, 0};
    StatusSlot slot;
    TARVIK_ENTRY(host.library(), kw_mc)
    (data.values.data(), data.sizes.data(), &k, nullptr, results.data(), &mc->draws, &mc->seed,
     record.data(), &slot.status, slot.message.data());
    slot.check();
    Report report = describe("Kruskal-Wallis, Monte Carlo", data, results);
    mc->add_to(report);
    return report;
  };
  command.fields = [] { return batch_fields(true); };
  CLI::App* sub = registry.add_test("kw-mc", "Monte Carlo Kruskal-Wallis test of k groups", "",
                                    std::move(command));
  mc->add_to(sub);
  budget->add_to(sub);
}

}  // namespace

void register_kruskal_wallis(Registry& registry) {
  add_exact(registry);
  add_monte_carlo(registry);
}

}  // namespace tarvik::cli
