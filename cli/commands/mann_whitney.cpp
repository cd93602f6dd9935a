// Subcommands of the Mann-Whitney rank-sum test.
#include <memory>

#include "data.hpp"
#include "grouped.hpp"
#include "host.hpp"
#include "native_answer.hpp"

namespace tarvik::cli {
namespace {

constexpr const char* kMannWhitneyFooter =
    "The samples are pooled and ranked, tied values sharing the mean of their ranks. The "
    "statistic is U = W - n1 (n1 + 1) / 2, as scipy gives it, with W (rank sum) the first "
    "sample's rank sum; every choice of n1 of the pooled ranks is equally likely. p less is "
    "P(S <= W) (the first sample tends to be smaller), p greater P(S >= W), and the two-sided "
    "p-value P(|S - E| >= |W - E|) with E (expectation) the mean of W.";

void add_mann_whitney(Registry& registry, const char* name, const char* method,
                      const char* summary) {
  // Held by shared pointer because the closure below runs after this function has returned, when
  // parsing has filled the input.
  auto input = std::make_shared<TwoSampleInput>();
  TestCommand command = test_command(input, method, "mw-mc");
  auto options = command.options;
  command.run = [input, options](Host& host) {
    std::vector<double> x, y;
    input->read(x, y);
    // Looked up when the command runs, so registration and --help need no library; a library
    // without the entry ends in a HostError.
    const auto mannwhitneyu = TARVIK_ENTRY(host.library(), tarvik_mannwhitneyu);
    const tarvik_result r = call_native(*options, [&](auto* o, auto* result) {
      return mannwhitneyu(data_of(x), x.size(), data_of(y), y.size(), o, result);
    });
    Report report = answer_head("Mann-Whitney", r, host);
    report.add("alternative", options->alternative)
        .add("p_less", Probability{r.pvalue_less})
        .add("p_greater", Probability{r.pvalue_greater})
        .add("rank_sum", r.rank_sum)
        .add("expectation", r.expectation)
        .add("n1", static_cast<std::int64_t>(x.size()))
        .add("n2", static_cast<std::int64_t>(y.size()));
    add_answer_tail(report, r, *options);
    return report;
  };
  // These keys must match the ones `run` adds: with --json --all-fields a key listed here but
  // absent from the report comes out as null.
  command.fields = [options] {
    return answer_fields(*options, {"alternative", "p_less", "p_greater", "rank_sum",
                                    "expectation", "n1", "n2"});
  };
  // This moves `command` away, which is why `options` was copied out of it earlier; the options
  // can only be attached once the subcommand exists.
  CLI::App* sub = registry.add_test(name, summary, kMannWhitneyFooter, std::move(command));
  options->add_alternative(sub, "two-sided, less or greater (the first sample tends to be smaller "
                                "or larger), as in scipy");
  options->add_to(sub);
}

}  // namespace

void register_mann_whitney(Registry& registry) {
  add_mann_whitney(registry, "mw-exact", "exact", "Exact Mann-Whitney rank-sum test");
  add_mann_whitney(registry, "mw-mc", "monte-carlo", "Monte Carlo Mann-Whitney rank-sum test");
}

}  // namespace tarvik::cli
