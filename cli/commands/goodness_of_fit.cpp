// Subcommands of the chi-square goodness-of-fit family.
#include <memory>

#include "data.hpp"
#include "host.hpp"
#include "native_answer.hpp"

namespace tarvik::cli {
namespace {

struct GoodnessOfFitInput : DataInput {
  std::string observed;
  std::string proportions;
  bool rescale = false;

  // Goes through add_line_options for the options that do not carry the counts, so the two option
  // sets cannot drift apart.
  void add_data_options(CLI::App* app) override {
    app->add_option("--observed", observed, "Observed counts, e.g. 10,20,30");
    add_line_options(app);
    app->add_option("FILE", file,
                    "Table with a column of counts and optionally a column of proportions");
  }

  void add_line_options(CLI::App* app) override {
    app->add_option("--proportions", proportions,
                    "Category proportions, summing to 1 (default: equal)");
    app->add_flag("--rescale", rescale, "Rescale the proportions to sum to 1 (e.g. 1,1,2)");
  }

  // Only the counts change with a line. The proportions and the rescale flag stay as they are,
  // which is what lets one --proportions serve every line.
  void take_line(const std::string& line) override {
    observed = line;
    file.clear();
  }

  std::string line_syntax() const override {
    return "the observed counts, e.g. 10,20,30 (--proportions applies to every line)";
  }

  // The counts and proportions, from the options or the table; no
  // proportions means equal ones.
  void read(std::vector<double>& counts, std::vector<double>& props) const {
    // Counts given as text win, and the file is then not read at all.
    if (!observed.empty()) {
      counts = parse_numbers(observed, "--observed");
    } else {
      const Table table = read_input(file, "give --observed counts or a FILE");
      // Counts and proportions in columns; a single row, or two rows of more
      // than two values, hold them in rows.
      const bool in_rows =
          table.rows.size() == 1 || (table.rows.size() == 2 && table.columns() > 2);
      // A 2 x 2 table could be read either way and is taken as columns: the rows 10,0.5 and 20,0.5
      // give counts 10,20 and proportions 0.5,0.5. With three values a row, as in 10,20,30 over
      // 0.2,0.3,0.5, the first row is the counts and the second the proportions.
      if (in_rows) {
        counts = table.rows.at(0);
        if (table.rows.size() == 2) props = table.rows[1];
      } else if (table.columns() == 1 || table.columns() == 2) {
        counts = table.column(0);
        if (table.columns() == 2) props = table.column(1);
      } else if (!table.rows.empty()) {
        // Three or more rows of more than two values fit neither layout.
        throw UsageError("expected a column of counts and optionally one of proportions");
      }
    }
    // The option comes after the table so that it overrides proportions found there. The size
    // check follows both, and so covers whichever source won: 10,20,30 with 0.5,0.5 fails with "3
    // counts but 2 proportions".
    if (!proportions.empty()) props = parse_numbers(proportions, "--proportions");
    if (!props.empty() && props.size() != counts.size()) {
      throw UsageError(std::to_string(counts.size()) + " counts but " +
                       std::to_string(props.size()) + " proportions");
    }
  }
};

double total_of(const std::vector<double>& counts) {
  double total = 0;
  for (double c : counts) total += c;
  return total;
}

// One call of tarvik_chisquare.
tarvik_result chisquare(Host& host, const GoodnessOfFitInput& input, const TestOptions& options,
                        std::vector<double>& counts) {
  // The proportions are needed only for the call, but the counts go back to the caller, which
  // reports their number and total.
  std::vector<double> props;
  input.read(counts, props);
  const auto chisquare_fn = TARVIK_ENTRY(host.library(), tarvik_chisquare);
  return call_native(options, [&](const tarvik_options* o, tarvik_result* result) {
    // The options arrive through a pointer to const, so the rescale flag is set on a copy, and
    // that copy is what the native function gets.
    tarvik_options rescaled = *o;
    rescaled.rescale_proportions = input.rescale ? 1 : 0;
    // A null pointer, not an empty array, stands for equal proportions. The one length given
    // covers both arrays, which read has made sure of.
    return chisquare_fn(data_of(counts), props.empty() ? nullptr : props.data(), counts.size(),
                        &rescaled, result);
  });
}

// Registers the command that reports the statistic alone. It shares the native call with the
// commands that give a p-value, so the statistic is computed in the same way for all of them.
void add_chisq(Registry& registry) {
  auto input = std::make_shared<GoodnessOfFitInput>();
  TestCommand command = test_command(input, "monte-carlo");
  auto options = command.options;
  command.run = [input, options](Host& host) {
    // The native test gives its statistic with a p-value; a single draw is
    // the cheapest way to it, under the same input policy.
    TestOptions one_draw = *options;
    // The draw count is changed on a copy, because the shared options are used again if the
    // command runs more than once.
    one_draw.draws = 1;
    std::vector<double> counts;
    const tarvik_result r = chisquare(host, *input, one_draw, counts);
    // The report is built by hand and leaves out the p-value, since one that rests on a single
    // draw tells nothing.
    return Report()
        .add("test", std::string("chi-square goodness of fit, statistic only"))
        .add("statistic", r.statistic)
        .add("categories", static_cast<std::int64_t>(counts.size()))
        .add("total", total_of(counts));
  };
  // The fields do not depend on the options, so nothing is captured; they repeat the names
  // reported above in the same order.
  command.fields = [] {
    return std::vector<std::string>{"test", "statistic", "categories", "total"};
  };
  registry.add_test("chisq", "Chi-square statistic of counts against proportions",
                    "Pearson's chi-square statistic of the counts against the proportions; "
                    "chisq-exact and chisq-mc give its p-value",
                    std::move(command));
}

// Registers a goodness-of-fit command with a p-value. The exact and the Monte Carlo command differ
// only in the arguments passed here, and both go through the same run function.
void add_chisq_test(Registry& registry, const char* name, const char* method,
                    const char* summary, const char* details) {
  auto input = std::make_shared<GoodnessOfFitInput>();
  TestCommand command = test_command(input, method, "chisq-mc");
  auto options = command.options;
  command.run = [input, options](Host& host) {
    std::vector<double> counts;
    const tarvik_result r = chisquare(host, *input, *options, counts);
    Report report = answer_head("chi-square goodness of fit", r, host);
    // The test is on the method named in the result, not on the one the command was registered
    // with, so the count appears only beside an exact answer.
    if (r.method == TARVIK_METHOD_EXACT) report.add("subtrees_accepted_whole", r.subtrees_accepted);
    report.add("categories", static_cast<std::int64_t>(counts.size()))
        .add("total", total_of(counts));
    add_answer_tail(report, r, *options);
    return report;
  };
  command.fields = [options] {
    // The subtree count is listed for either method, although run adds it only to an exact answer.
    return answer_fields(*options, {"subtrees_accepted_whole", "categories", "total"});
  };
  CLI::App* sub = registry.add_test(name, summary, details, std::move(command));
  options->add_to(sub);
}

}  // namespace

void register_goodness_of_fit(Registry& registry) {
  add_chisq(registry);
  add_chisq_test(registry, "chisq-exact", "exact", "Exact multinomial goodness-of-fit test",
                 "Exact multinomial goodness-of-fit test: the probability of every count vector "
                 "with the observed total whose chi-square statistic is at least the observed "
                 "one");
  add_chisq_test(registry, "chisq-mc", "monte-carlo", "Monte Carlo goodness-of-fit test",
                 "Monte Carlo goodness-of-fit test: the share of random multinomial vectors "
                 "whose chi-square statistic is at least the observed one");
}

}  // namespace tarvik::cli
