// Subcommands of the Brown-Mood median test.
#include <memory>

#include "data.hpp"
#include "grouped.hpp"
#include "host.hpp"
#include "native_answer.hpp"

namespace tarvik::cli {
namespace {

// The groups, and whether the observations at the median count with those
// above it.
struct MedianInput : GroupedInput {
  bool at_or_above = false;

  // Registry::add_test calls this for a single run and add_line_options alone for a batch, so
  // passing on to the latter gives both modes the flag.
  void add_data_options(CLI::App* app) override {
    GroupedInput::add_data_options(app);
    add_line_options(app);
  }

  void add_line_options(CLI::App* app) override {
    app->add_flag("--at-or-above,--median-switch", at_or_above,
                  "Count the observations at or above the grand median (default: strictly "
                  "above)");
  }

  // Completes the report's "counted" field: "at or above the median" with the flag, "above the
  // median" without it.
  std::string counted() const { return at_or_above ? "at or above" : "above"; }
};

constexpr const char* kMedianFooter =
    "The observations are split at their grand median (the middle value, or the mean of the "
    "two middle ones) and counted per group above it, or at or above it with --at-or-above. "
    "Given the group sizes and the total count, the counts follow the multivariate "
    "hypergeometric distribution; the p-value is the probability of the count vectors whose "
    "statistic reaches the observed one. The statistic is Pearson's chi-square of the 2 x k "
    "table of counts (scipy's correction=False); the exact test orders the vectors by the "
    "Brown-Mood statistic T (brown mood t), as the chi-square does.";

// The exact and the Monte Carlo subcommand differ only in the name, default method and summary
// passed here. `input` and `options` are shared with the closures, which read them after parsing.
void add_median(Registry& registry, const char* name, const char* method, const char* summary) {
  auto input = std::make_shared<MedianInput>();
  TestCommand command = test_command(input, method, "median-mc");
  auto options = command.options;
  command.run = [input, options](Host& host) {
    const Groups groups = input->read();
    const std::vector<double> values = pooled(groups);
    const std::vector<std::size_t> sizes = sizes_of(groups);
    // The choice matters only for observations equal to the median: of 1, 2, 2, 3 with median 2,
    // one value lies above it, but three are at or above it.
    const int ties = input->at_or_above ? TARVIK_TIES_ABOVE : TARVIK_TIES_BELOW;
    const auto median_test = TARVIK_ENTRY(host.library(), tarvik_median_test);
    // The native call gets one flat array with the group sizes and no total, so `values` and
    // `sizes` have to come from the same groups: sizes 2 and 3 go with five values.
    const tarvik_result r = call_native(*options, [&](auto* o, auto* result) {
      return median_test(data_of(values), data_of(sizes), sizes.size(), ties, nullptr, o, result);
    });
    Report report = answer_head("Brown-Mood median", r, host);
    report.add("median", r.median);
    // Tests the method that answered, not the one asked for, since auto may end in either. After a
    // Monte Carlo answer the key is left out, and --all-fields shows it as null because `fields`
    // still lists it.
    if (r.method == TARVIK_METHOD_EXACT) report.add("brown_mood_t", r.brown_mood_t);
    report.add("groups", static_cast<std::int64_t>(groups.size()))
        .add("observations", static_cast<std::int64_t>(values.size()))
        .add("counted", input->counted() + " the median");
    add_answer_tail(report, r, *options);
    return report;
  };
  command.fields = [options] {
    return answer_fields(*options, {"median", "brown_mood_t", "groups", "observations", "counted"});
  };
  // `command` is given up here; `options`, copied from it above, stays usable for the next line.
  CLI::App* sub = registry.add_test(name, summary, kMedianFooter, std::move(command));
  options->add_to(sub);
}

}  // namespace

void register_median_test(Registry& registry) {
  add_median(registry, "median-exact", "exact", "Exact Brown-Mood median test of k groups");
  add_median(registry, "median-mc", "monte-carlo", "Monte Carlo Brown-Mood median test of k groups");
}

}  // namespace tarvik::cli
