// Subcommands of Fisher's exact test on an r x c table: exact (the network
// algorithm) and Monte Carlo.
#include <memory>

#include "data.hpp"
#include "host.hpp"
#include "native_answer.hpp"
#include "table_input.hpp"

namespace tarvik::cli {
namespace {

constexpr const char* kFisherFooter =
    "The p-value is the total probability of the tables with the observed margins that are "
    "not more probable than the observed one; tables whose log-probabilities agree within "
    "3.45254e-7 relative count as equally probable. For a 2 x 2 table [[a, b], [c, d]] the "
    "statistic is the sample odds ratio a d / (b c), as scipy gives it, and --alternative "
    "less or greater tests the odds ratio one-sided; for any other table the statistic is "
    "the observed table's probability.";

// Registers one Fisher subcommand. The input is a shared pointer that run captures by value, so
// the object the parser fills stays alive after this function returns.
void add_fisher(Registry& registry, const char* name, const char* method, const char* summary) {
  auto input = std::make_shared<TableInput>("\"3,1;1,3\" or 3,1/1,3");
  TestCommand command = test_command(input, method, "fisher-mc");
  auto options = command.options;
  command.run = [input, options](Host& host) {
    const Rows rows = input->read();
    const std::vector<double> cells = row_by_row(rows);
    // An empty table has no first row to ask, so its width is taken as 0 instead of calling
    // front() on an empty vector.
    const std::size_t columns = rows.empty() ? 0 : rows.front().size();
    const auto fisher_exact = TARVIK_ENTRY(host.library(), tarvik_fisher_exact);
    // The native call gets the cells as one flat array, so cell (i, j) is element i * columns + j,
    // and rows.size() times columns has to match the number of cells.
    const tarvik_result r = call_native(*options, [&](auto* o, auto* result) {
      return fisher_exact(data_of(cells), rows.size(), columns, o, result);
    });
    Report report = answer_head("Fisher", r, host);
    report.add("alternative", options->alternative)
        .add("table_probability", Probability{r.table_probability})
        .add("rows", static_cast<std::int64_t>(rows.size()))
        .add("columns", static_cast<std::int64_t>(columns));
    add_answer_tail(report, r, *options);
    return report;
  };
  // These names follow the order in which run adds them between answer_head and add_answer_tail,
  // so the two lists have to change together.
  command.fields = [options] {
    return answer_fields(*options, {"alternative", "table_probability", "rows", "columns"});
  };
  CLI::App* sub = registry.add_test(name, summary, kFisherFooter, std::move(command));
  // The comparison goes through std::string because == on two char pointers would compare
  // addresses. Only the exact command gets the alias.
  if (std::string(name) == "fisher") sub->alias("fexact");
  options->add_alternative(sub, "two-sided, or for a 2 x 2 table less or greater (the odds ratio)");
  options->add_to(sub);
}

}  // namespace

void register_fisher_exact(Registry& registry) {
  add_fisher(registry, "fisher", "exact", "Fisher's exact test on an r x c table");
  add_fisher(registry, "fisher-mc", "monte-carlo", "Monte Carlo Fisher test on an r x c table");
}

}  // namespace tarvik::cli
