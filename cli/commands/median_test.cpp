// Subcommands of the Brown-Mood median test family.
#include <memory>

#include "data.hpp"
#include "grouped.hpp"
#include "host.hpp"

namespace tarvik::cli {
namespace {

struct MedianInput {
  GroupedInput input;
  bool at_or_above = false;

  void add_to(CLI::App* app) {
    input.add_to(app);
    app->add_flag("--at-or-above,--median-switch", at_or_above,
                  "Count the observations at or above the grand median (default: strictly "
                  "above)");
  }

  Groups read() const {
    Groups g = input.read();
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

void add_median_exact(Registry& registry) {
  struct Options {
    MedianInput input;
    BudgetOption budget;
  };
  auto in = std::make_shared<Options>();
  CLI::App* sub =
      registry.add("median-exact", "Exact Brown-Mood median test of k groups", [in](Host& host) {
        const Groups groups = in->input.read();
        const std::vector<double> data = pooled(groups), sizes = group_sizes(groups);
        const double k = static_cast<double>(groups.size()), ignored = 0;
        double results[2] = {0, 0};
        double budget[3] = {in->budget.seconds, 0, in->input.median_switch()};
        StatusSlot slot;
        TARVIK_ENTRY(host.library(), mb_exact)
        (data.data(), sizes.data(), &k, &ignored, results, budget, &slot.status,
         slot.message.data());
        slot.check();
        host.print(Report()
                       .add("statistic", results[1])
                       .add("p_value", results[0])
                       .add("groups", static_cast<std::int64_t>(groups.size()))
                       .add("observations", static_cast<std::int64_t>(data.size()))
                       .add("counted", in->input.counted() + " the median"));
      });
  sub->footer(std::string(kMedianFooter) +
              "\nThe statistic orders the count vectors as the classical Brown-Mood\n"
              "statistic does; its value differs from it and from median-mc's chi-square.\n"
              "The search visits every count vector: with many groups, set --time-limit.");
  in->input.add_to(sub);
  in->budget.add_to(sub);
}

void add_median_mc(Registry& registry) {
  struct Options {
    MedianInput input;
    MonteCarloOptions mc;
    BudgetOption budget;
  };
  auto in = std::make_shared<Options>();
  CLI::App* sub =
      registry.add("median-mc", "Monte Carlo Brown-Mood median test of k groups", [in](Host& host) {
        const Groups groups = in->input.read();
        if (whole_number(in->mc.draws, "--draws") < 0) {
          throw UsageError("--draws must not be negative");
        }
        const std::vector<double> data = pooled(groups), sizes = group_sizes(groups);
        const double k = static_cast<double>(groups.size()), ignored = 0;
        host.prefer_seeded_generator();
        double results[2] = {0, 0};
        double budget[3] = {in->budget.seconds, 0, in->input.median_switch()};
        StatusSlot slot;
        TARVIK_ENTRY(host.library(), mb_mc)
        (data.data(), sizes.data(), &k, &ignored, results, &in->mc.draws, &in->mc.seed, budget,
         &slot.status, slot.message.data());
        slot.check();
        host.print(Report()
                       .add("chi_square", results[1])
                       .add("p_value", results[0])
                       .add("draws", static_cast<std::int64_t>(in->mc.draws))
                       .add("groups", static_cast<std::int64_t>(groups.size()))
                       .add("observations", static_cast<std::int64_t>(data.size()))
                       .add("counted", in->input.counted() + " the median"));
      });
  sub->footer(std::string(kMedianFooter) +
              "\nThe statistic is Pearson's chi-square of the 2 x k table of counts; the\n"
              "p-value is the share of random permutations of the observations that reach\n"
              "it. At most 1000 observations.");
  in->input.add_to(sub);
  in->mc.add_to(sub);
  in->budget.add_to(sub);
}

}  // namespace

void register_median_test(Registry& registry) {
  add_median_exact(registry);
  add_median_mc(registry);
}

}  // namespace tarvik::cli
