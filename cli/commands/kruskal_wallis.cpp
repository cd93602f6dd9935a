// Subcommands of the Kruskal-Wallis test: the data as value,group records or
// as groups given on the command line.
#include <memory>

#include "data.hpp"
#include "grouped.hpp"
#include "host.hpp"
#include "native_answer.hpp"

namespace tarvik::cli {
namespace {

// Registers one Kruskal-Wallis subcommand; the exact and the Monte Carlo command share everything
// but the name, method and summary passed in.
void add_kruskal(Registry& registry, const char* name, const char* method, const char* summary) {
  auto input = std::make_shared<GroupedInput>();
  TestCommand command = test_command(input, method, "kw-mc");
  auto options = command.options;
  command.run = [input, options](Host& host) {
    // Stays empty when the groups come from --groups or a batch line, because only a table fills
    // it.
    std::vector<double> labels;
    const Groups groups = input->read(&labels);
    const std::vector<double> values = pooled(groups);
    // Values and sizes are taken from the same groups in the same order, which lets the native
    // call find the borders: 1,2,3;4,5 goes over as 1 2 3 4 5 with sizes 3 2.
    const std::vector<std::size_t> sizes = sizes_of(groups);
    const auto kruskal = TARVIK_ENTRY(host.library(), tarvik_kruskal);
    const tarvik_result r = call_native(*options, [&](auto* o, auto* result) {
      return kruskal(data_of(values), data_of(sizes), sizes.size(), o, result);
    });
    Report report = answer_head("Kruskal-Wallis", r, host);
    report.add("groups", static_cast<std::int64_t>(groups.size()))
        .add("elements", static_cast<std::int64_t>(values.size()))
        .add("group_sizes", std::vector<double>(sizes.begin(), sizes.end()));
    // Given only for groups read from a table, where label number i belongs to size number i in
    // group_sizes, since both follow the ascending labels.
    if (!labels.empty()) report.add("group_labels", labels);
    add_answer_tail(report, r, *options);
    return report;
  };
  // A batch line's groups come without labels.
  command.fields = [options] {
    return answer_fields(*options, {"groups", "elements", "group_sizes"});
  };
  CLI::App* sub = registry.add_test(
      name, summary,
      "The statistic is H, corrected for ties; the p-value is the share of the assignments of "
      "the pooled values to groups of the given sizes whose H reaches the observed one.",
      std::move(command));
  options->add_to(sub);
}

}  // namespace

void register_kruskal_wallis(Registry& registry) {
  add_kruskal(registry, "kw-exact", "exact", "Exact Kruskal-Wallis test of k groups");
  add_kruskal(registry, "kw-mc", "monte-carlo", "Monte Carlo Kruskal-Wallis test of k groups");
}

}  // namespace tarvik::cli
