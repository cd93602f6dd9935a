// Subcommands of the chi-square goodness-of-fit family.
#include <memory>

#include "data.hpp"
#include "host.hpp"

namespace tarvik::cli {
namespace {

struct GoodnessOfFitInput : DataInput {
  std::string observed;
  std::string proportions;

  void add_data_options(CLI::App* app) override {
    app->add_option("--observed", observed, "Observed counts, e.g. 10,20,30");
    add_line_options(app);
    app->add_option("FILE", file,
                    "Table with a column of counts and optionally a column of proportions");
  }

  void add_line_options(CLI::App* app) override {
    app->add_option("--proportions", proportions,
                    "Category proportions, used as given (default: equal)");
  }

  void take_line(const std::string& line) override {
    observed = line;
    file.clear();
  }

  std::string line_syntax() const override {
    return "the observed counts, e.g. 10,20,30 (--proportions applies to every line)";
  }

  // The counts and proportions, from the options or the table.
  void read(std::vector<double>& counts, std::vector<double>& props) const {
    if (!observed.empty()) {
      counts = parse_numbers(observed, "--observed");
    } else {
      const Table table = read_input(file, "give --observed counts or a FILE");
      // Counts and proportions in columns; a single row, or two rows of more
      // than two values, hold them in rows.
      const bool in_rows =
          table.rows.size() == 1 || (table.rows.size() == 2 && table.columns() > 2);
      if (in_rows) {
        counts = table.rows.at(0);
        if (table.rows.size() == 2) props = table.rows[1];
      } else if (table.columns() == 1 || table.columns() == 2) {
        counts = table.column(0);
        if (table.columns() == 2) props = table.column(1);
      } else {
        throw UsageError("expected a column of counts and optionally one of proportions");
      }
    }
    if (!proportions.empty()) props = parse_numbers(proportions, "--proportions");
    if (counts.empty()) throw UsageError("no observed counts");
    if (props.empty()) props.assign(counts.size(), 1.0 / static_cast<double>(counts.size()));
    if (props.size() != counts.size()) {
      throw UsageError(std::to_string(counts.size()) + " counts but " +
                       std::to_string(props.size()) + " proportions");
    }
  }
};

// The counts of the exact and Monte Carlo tests, which are numbers of trials.
void require_whole_counts(const std::vector<double>& counts) {
  for (double c : counts) {
    if (whole_number(c, "each observed count") < 0) {
      throw UsageError("observed counts must not be negative");
    }
  }
}

double total_of(const std::vector<double>& counts) {
  double total = 0;
  for (double c : counts) total += c;
  return total;
}

void add_chisq(Registry& registry) {
  auto input = std::make_shared<GoodnessOfFitInput>();
  TestCommand command;
  command.input = input;
  command.run = [input](Host& host) {
    std::vector<double> counts, props;
    input->read(counts, props);
    const double k = static_cast<double>(counts.size());
    double statistic = 0;
    TARVIK_ENTRY(host.library(), chisq)(counts.data(), props.data(), &k, &statistic);
    return Report()
        .add("test", std::string("chi-square goodness of fit, statistic only"))
        .add("statistic", statistic)
        .add("categories", static_cast<std::int64_t>(counts.size()))
        .add("total", total_of(counts));
  };
  command.fields = [] {
    return std::vector<std::string>{"test", "statistic", "categories", "total"};
  };
  registry.add_test("chisq", "Chi-square statistic of counts against proportions",
                    "Pearson's chi-square statistic of the counts against the proportions; "
                    "chisq-exact and chisq-mc give its p-value",
                    std::move(command));
}

void add_chisq_exact(Registry& registry) {
  auto input = std::make_shared<GoodnessOfFitInput>();
  auto budget = std::make_shared<BudgetOption>();
  TestCommand command = exact_search(input, *budget, "chisq-mc");
  command.run = [input, budget](Host& host) {
    std::vector<double> counts, props;
    input->read(counts, props);
    require_whole_counts(counts);
    const double k = static_cast<double>(counts.size());
    double results[3] = {0, 0, 0};
    double record[2] = {budget->seconds, 0};
    StatusSlot slot;
    TARVIK_ENTRY(host.library(), chisq_exact)
    (counts.data(), props.data(), &k, results, record, &slot.status, slot.message.data());
    slot.check();
    return Report()
        .add("test", std::string("chi-square goodness of fit, exact"))
        .add("statistic", results[2])
        .add("p_value", Probability{results[1]})
        .add("subtrees_accepted_whole", results[0])
        .add("categories", static_cast<std::int64_t>(counts.size()))
        .add("total", total_of(counts));
  };
  command.fields = [] {
    return std::vector<std::string>{"test",       "statistic", "p_value", "subtrees_accepted_whole",
                                    "categories", "total"};
  };
  CLI::App* sub = registry.add_test(
      "chisq-exact", "Exact multinomial goodness-of-fit test",
      "Exact multinomial goodness-of-fit test: the probability of every count vector with the "
      "observed total whose chi-square statistic is at least the observed one",
      std::move(command));
  budget->add_to(sub);
}

void add_chisq_mc(Registry& registry) {
  auto input = std::make_shared<GoodnessOfFitInput>();
  auto budget = std::make_shared<BudgetOption>();
  auto mc = std::make_shared<MonteCarloOptions>();
  TestCommand command = timed_test(input, *budget, true);
  command.run = [input, budget, mc](Host& host) {
    std::vector<double> counts, props;
    input->read(counts, props);
    require_whole_counts(counts);
    mc->check();
    host.prefer_seeded_generator();
    const double k = static_cast<double>(counts.size());
    double results[2] = {0, 0};
    double record[2] = {budget->seconds, 0};
    StatusSlot slot;
    TARVIK_ENTRY(host.library(), chisq_mc)
    (counts.data(), props.data(), &k, results, &mc->draws, &mc->seed, record, &slot.status,
     slot.message.data());
    slot.check();
    Report report;
    report.add("test", std::string("chi-square goodness of fit, Monte Carlo"))
        .add("statistic", results[1])
        .add("p_value", Probability{results[0]});
    mc->add_to(report);
    report.add("categories", static_cast<std::int64_t>(counts.size()))
        .add("total", total_of(counts));
    return report;
  };
  command.fields = [] {
    return std::vector<std::string>{"test", "statistic",  "p_value", "draws",
                                    "seed", "categories", "total"};
  };
  CLI::App* sub = registry.add_test(
      "chisq-mc", "Monte Carlo goodness-of-fit test",
      "Monte Carlo goodness-of-fit test: the share of random multinomial vectors whose "
      "chi-square statistic is at least the observed one",
      std::move(command));
  mc->add_to(sub);
  budget->add_to(sub);
}

}  // namespace

void register_goodness_of_fit(Registry& registry) {
  add_chisq(registry);
  add_chisq_exact(registry);
  add_chisq_mc(registry);
}

}  // namespace tarvik::cli
