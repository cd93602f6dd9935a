// Subcommands of the Brown-Mood median test family.
#include <memory>

#include "data.hpp"
#include "grouped.hpp"
#include "host.hpp"

namespace tarvik::cli {
namespace {

// The groups, and whether the observations at the median count with those
// above it.
struct MedianInput : GroupedInput {
  bool at_or_above = false;

  void add_data_options(CLI::App* app) override {
    GroupedInput::add_data_options(app);
    add_line_options(app);
  }

  void add_line_options(CLI::App* app) override {
    app->add_flag("--at-or-above,--median-switch", at_or_above,
                  "Count the observations at or above the grand median (default: strictly "
                  "above)");
  }

  Groups read_groups() const {
    Groups g = read();
    if (g.size() < 2) throw UsageError("the median test needs at least two groups");
    return g;
  }

  double median_switch() const { return at_or_above ? 1 : 0; }
  std::string counted() const { return at_or_above ? "at or above" : "above"; }
};

constexpr const char* kMedianFooter =
    "The observations are split at their grand median (the middle value, or the\n"
    "mean of the two middle ones) and counted per group above it, or at or above it\n"
    "with --at-or-above. The p-value is that of the counts given the group sizes\n"
    "and the total count; with all observations on one side it is 1.";

std::vector<std::string> fields(bool monte_carlo) {
  std::vector<std::string> names{"test", "statistic", "p_value"};
  if (monte_carlo) names.insert(names.end(), {"draws", "seed"});
  names.insert(names.end(), {"groups", "observations", "counted"});
  return names;
}

void add_median_exact(Registry& registry) {
  auto input = std::make_shared<MedianInput>();
  auto budget = std::make_shared<BudgetOption>();
  TestCommand command = exact_search(input, *budget, "median-mc");
  command.run = [input, budget](Host& host) {
    const Groups groups = input->read_groups();
    const std::vector<double> data = pooled(groups), sizes = group_sizes(groups);
    const double k = static_cast<double>(groups.size()), ignored = 0;
    double results[2] = {0, 0};
    double record[3] = {budget->seconds, 0, input->median_switch()};
    StatusSlot slot;
    TARVIK_ENTRY(host.library(), mb_exact)
    (data.data(), sizes.data(), &k, &ignored, results, record, &slot.status, slot.message.data());
    slot.check();
    return Report()
        .add("test", std::string("Brown-Mood median, exact"))
        .add("statistic", results[1])
        .add("p_value", Probability{results[0]})
        .add("groups", static_cast<std::int64_t>(groups.size()))
        .add("observations", static_cast<std::int64_t>(data.size()))
        .add("counted", input->counted() + " the median");
  };
  command.fields = [] { return fields(false); };
  CLI::App* sub = registry.add_test(
      "median-exact", "Exact Brown-Mood median test of k groups",
      std::string(kMedianFooter) +
          "\nThe statistic orders the count vectors as the classical Brown-Mood\n"
          "statistic does; its value differs from it and from median-mc's chi-square.\n"
          "The count vectors are summed group by group, merging equal partial sums:\n"
          "10 groups of 100 in a fraction of a second near p = 0.02, longer far in\n"
          "the tail or with many groups (see --time-limit).",
      std::move(command));
  budget->add_to(sub);
}

void add_median_mc(Registry& registry) {
  auto input = std::make_shared<MedianInput>();
  auto budget = std::make_shared<BudgetOption>();
  auto mc = std::make_shared<MonteCarloOptions>();
  TestCommand command = timed_test(input, *budget, true);
  command.run = [input, budget, mc](Host& host) {
    const Groups groups = input->read_groups();
    mc->check();
    const std::vector<double> data = pooled(groups), sizes = group_sizes(groups);
    const double k = static_cast<double>(groups.size()), ignored = 0;
    host.prefer_seeded_generator();
    double results[2] = {0, 0};
    double record[3] = {budget->seconds, 0, input->median_switch()};
    StatusSlot slot;
    TARVIK_ENTRY(host.library(), mb_mc)
    (data.data(), sizes.data(), &k, &ignored, results, &mc->draws, &mc->seed, record, &slot.status,
     slot.message.data());
    slot.check();
    Report report;
    report.add("test", std::string("Brown-Mood median, Monte Carlo"))
        .add("statistic", results[1])
        .add("p_value", Probability{results[0]});
    mc->add_to(report);
    return report.add("groups", static_cast<std::int64_t>(groups.size()))
        .add("observations", static_cast<std::int64_t>(data.size()))
        .add("counted", input->counted() + " the median");
  };
  command.fields = [] { return fields(true); };
  CLI::App* sub = registry.add_test(
      "median-mc", "Monte Carlo Brown-Mood median test of k groups",
      std::string(kMedianFooter) +
          "\nThe statistic is Pearson's chi-square of the 2 x k table of counts; the\n"
          "p-value is the share of random permutations of the observations that reach\n"
          "it. At most 1000 observations.",
      std::move(command));
  mc->add_to(sub);
  budget->add_to(sub);
}

}  // namespace

void register_median_test(Registry& registry) {
  add_median_exact(registry);
  add_median_mc(registry);
}

}  // namespace tarvik::cli
