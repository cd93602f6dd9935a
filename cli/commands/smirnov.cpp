// Subcommands of the two-sample Kolmogorov-Smirnov test.
#include <memory>

#include "data.hpp"
#include "grouped.hpp"
#include "host.hpp"
#include "native_answer.hpp"

namespace tarvik::cli {
namespace {

// For example, with samples {1, 2} and {2, 3}, F1 - F2 is 0.5 at 1, 1 - 0.5 = 0.5 at 2 and 0 at 3.
// D is therefore 0.5 for two-sided and greater, but 0 for less.
constexpr const char* kSmirnovFooter =
    "With F1 and F2 the empirical distribution functions of the samples, the statistic is "
    "D = max |F1 - F2| (two-sided), max (F1 - F2) (greater: the first sample's distribution "
    "function lies above the second's somewhere, so its values tend to be smaller) or "
    "max (F2 - F1) (less), as in scipy; this \"less\" is the opposite of Mann-Whitney's. The "
    "p-value is the probability, over the equally likely splits of the pooled values into "
    "samples of the two sizes, that D reaches the observed one. Tied values are handled "
    "exactly (the note says so).";

// The closures keep `input` and `options` alive beyond this call and see the values that parsing
// stores in them later.
void add_smirnov(Registry& registry, const char* name, const char* method, const char* summary) {
  auto input = std::make_shared<TwoSampleInput>();
  TestCommand command = test_command(input, method, "ks-mc");
  auto options = command.options;
  command.run = [input, options](Host& host) {
    std::vector<double> x, y;
    input->read(x, y);
    const auto ks_2samp = TARVIK_ENTRY(host.library(), tarvik_ks_2samp);
    // The alternative is not an argument of its own here: the only settings handed over are
    // `*options`, which call_native takes and the callback receives as `o`.
    const tarvik_result r = call_native(*options, [&](auto* o, auto* result) {
      return ks_2samp(data_of(x), x.size(), data_of(y), y.size(), o, result);
    });
    Report report = answer_head("Kolmogorov-Smirnov", r, host);
    report.add("alternative", options->alternative)
        .add("n1", static_cast<std::int64_t>(x.size()))
        .add("n2", static_cast<std::int64_t>(y.size()));
    add_answer_tail(report, r, *options);
    return report;
  };
  // Has to list the keys added by `run` in the same order, since --all-fields builds its report
  // from this list.
  command.fields = [options] { return answer_fields(*options, {"alternative", "n1", "n2"}); };
  // Creates the subcommand that the two calls below extend, so it has to come first.
  CLI::App* sub = registry.add_test(name, summary, kSmirnovFooter, std::move(command));
  options->add_alternative(sub, "two-sided, greater or less (of the distribution functions)");
  options->add_to(sub);
}

}  // namespace

void register_smirnov(Registry& registry) {
  add_smirnov(registry, "ks-exact", "exact", "Exact two-sample Kolmogorov-Smirnov test");
  add_smirnov(registry, "ks-mc", "monte-carlo", "Monte Carlo two-sample Kolmogorov-Smirnov test");
}

}  // namespace tarvik::cli
