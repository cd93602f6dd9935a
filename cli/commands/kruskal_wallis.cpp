// Subcommands of the Kruskal-Wallis test: the data as value,group records or
// as groups given on the command line.
#include <algorithm>
#include <memory>
#include <sstream>

#include "data.hpp"
#include "host.hpp"

namespace tarvik::cli {
namespace {

struct KruskalWallisInput {
  std::string groups;
  std::string file;
  BudgetOption budget;

  void add_to(CLI::App* app) {
    app->add_option("--groups", groups,
                    "The groups' values, groups separated by ';': \"1.2,3.4;5,6,7\"");
    app->add_option("FILE", file,
                    "Table with a column of values and a column of numeric group labels "
                    "(groups in the order their labels first appear)");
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
  if (!input.groups.empty()) {
    std::stringstream text(input.groups);
    std::size_t index = 0;
    for (std::string group; std::getline(text, group, ';');) {
      ++index;
      const auto values = parse_numbers(group, "--groups, group " + std::to_string(index));
      data.values.insert(data.values.end(), values.begin(), values.end());
      data.sizes.push_back(static_cast<double>(values.size()));
    }
    if (!input.groups.empty() && input.groups.back() == ';') data.sizes.push_back(0);
  } else {
    const Table table = read_input(input.file, "give --groups or a FILE of value,group records");
    if (table.columns() != 2) throw UsageError("expected two columns: value and group");
    std::vector<std::vector<double>> groups;
    for (const auto& row : table.rows) {
      const auto g = static_cast<std::size_t>(
          std::find(data.labels.begin(), data.labels.end(), row[1]) - data.labels.begin());
      if (g == data.labels.size()) {
        data.labels.push_back(row[1]);
        groups.emplace_back();
      }
      groups[g].push_back(row[0]);
    }
    for (const auto& values : groups) {
      data.values.insert(data.values.end(), values.begin(), values.end());
      data.sizes.push_back(static_cast<double>(values.size()));
    }
  }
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
