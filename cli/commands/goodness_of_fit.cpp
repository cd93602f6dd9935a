// Subcommands of the chi-square goodness-of-fit family.
#include <memory>

#include "data.hpp"
#include "host.hpp"

namespace tarvik::cli {
namespace {

struct GoodnessOfFitInput {
  std::string observed;
  std::string proportions;
  std::string file;

  void add_to(CLI::App* app) {
    app->add_option("--observed", observed, "Observed counts, e.g. 10,20,30");
    app->add_option("--proportions", proportions,
                    "Category proportions, used as given (default: equal)");
    app->add_option("FILE", file,
                    "Table with a column of counts and optionally a column of proportions");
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
  CLI::App* sub = registry.add(
      "chisq", "Chi-square statistic of counts against proportions", [input](Host& host) {
        std::vector<double> counts, props;
        input->read(counts, props);
        const double k = static_cast<double>(counts.size());
        double statistic = 0;
        TARVIK_ENTRY(host.library(), chisq)(counts.data(), props.data(), &k, &statistic);
        host.print(Report()
                       .add("statistic", statistic)
                       .add("categories", static_cast<std::int64_t>(counts.size()))
                       .add("total", total_of(counts)));
      });
  input->add_to(sub);
}

void add_chisq_exact(Registry& registry) {
  auto input = std::make_shared<GoodnessOfFitInput>();
  auto budget = std::make_shared<BudgetOption>();
  CLI::App* sub = registry.add(
      "chisq-exact", "Exact multinomial goodness-of-fit test",
      "Exact multinomial goodness-of-fit test: the probability of every count vector with the "
      "observed total whose chi-square statistic is at least the observed one",
      [input, budget](Host& host) {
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
        host.print(Report()
                       .add("statistic", results[2])
                       .add("p_value", results[1])
                       .add("subtrees_accepted_whole", results[0])
                       .add("categories", static_cast<std::int64_t>(counts.size()))
                       .add("total", total_of(counts)));
      });
  input->add_to(sub);
  budget->add_to(sub);
}

void add_chisq_mc(Registry& registry) {
  auto input = std::make_shared<GoodnessOfFitInput>();
  auto budget = std::make_shared<BudgetOption>();
  auto mc = std::make_shared<MonteCarloOptions>();
  CLI::App* sub =
      registry.add("chisq-mc", "Monte Carlo goodness-of-fit test",
                   "Monte Carlo goodness-of-fit test: the share of random multinomial vectors "
                   "whose chi-square statistic is at least the observed one",
                   [input, budget, mc](Host& host) {
                     std::vector<double> counts, props;
                     input->read(counts, props);
                     require_whole_counts(counts);
                     const long long draws = whole_number(mc->draws, "--draws");
                     const long long seed = whole_number(mc->seed, "--seed");
                     host.prefer_seeded_generator();
                     const double k = static_cast<double>(counts.size());
                     double results[2] = {0, 0};
                     double record[2] = {budget->seconds, 0};
                     StatusSlot slot;
                     TARVIK_ENTRY(host.library(), chisq_mc)
                     (counts.data(), props.data(), &k, results, &mc->draws, &mc->seed, record,
                      &slot.status, slot.message.data());
                     slot.check();
                     host.print(Report()
                                    .add("statistic", results[1])
                                    .add("p_value", results[0])
                                    .add("draws", static_cast<std::int64_t>(draws))
                                    .add("seed", static_cast<std::int64_t>(seed))
                                    .add("categories", static_cast<std::int64_t>(counts.size()))
                                    .add("total", total_of(counts)));
                   });
  input->add_to(sub);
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
