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

void add_chisq(Registry& registry) {
  auto input = std::make_shared<GoodnessOfFitInput>();
  CLI::App* sub = registry.add(
      "chisq", "Pearson's chi-square statistic of counts against proportions", [input](Host& host) {
        std::vector<double> counts, props;
        input->read(counts, props);
        const double k = static_cast<double>(counts.size());
        double statistic = 0;
        TARVIK_ENTRY(host.library(), chisq)(counts.data(), props.data(), &k, &statistic);
        double total = 0;
        for (double c : counts) total += c;
        host.print(Report()
                       .add("statistic", statistic)
                       .add("categories", static_cast<std::int64_t>(counts.size()))
                       .add("total", total));
      });
  input->add_to(sub);
}

}  // namespace

void register_goodness_of_fit(Registry& registry) { add_chisq(registry); }

}  // namespace tarvik::cli
