// The subcommand of Fisher's exact test by the network algorithm.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include "data.hpp"
#include "host.hpp"
#include "table_input.hpp"

namespace tarvik::cli {
namespace {

struct FisherOptions {
  double expected = 0;
  double percent = 80;
  double minimum = 1;
  double workspace = 2000000;
  BudgetOption budget;
};

// The library writes its error texts (and the notes of retried attempts) to
// standard output; they go to standard error here, so that the report alone
// stands on standard output.
class StdoutToStderr {
 public:
  StdoutToStderr() : saved_(::dup(1)), file_(std::tmpfile()) {
    std::fflush(stdout);
    if (saved_ >= 0 && file_) ::dup2(::fileno(file_), 1);
  }
  ~StdoutToStderr() {
    std::fflush(stdout);
    if (saved_ >= 0 && file_) {
      ::dup2(saved_, 1);
      std::rewind(file_);
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
        std::cerr.write(buffer, static_cast<std::streamsize>(n));
    }
    if (file_) std::fclose(file_);
    if (saved_ >= 0) ::close(saved_);
  }
  StdoutToStderr(const StdoutToStderr&) = delete;
  StdoutToStderr& operator=(const StdoutToStderr&) = delete;

 private:
  int saved_;
  std::FILE* file_;
};

void add_fisher(Registry& registry) {
  auto input = std::make_shared<TableInput>("\"3,1;1,3\" or 3,1/1,3");
  auto in = std::make_shared<FisherOptions>();
  TestCommand command = exact_search(input, in->budget, "fisher-mc");
  command.run = [input, in](Host& host) {
    const Rows rows = input->read();
    const double nrow = static_cast<double>(rows.size());
    const double ncol = static_cast<double>(rows.front().size());
    std::vector<double> table;  // column by column
    for (std::size_t j = 0; j < rows.front().size(); ++j) {
      for (const auto& r : rows) table.push_back(r[j]);
    }
    double observed = 0, p_value = 0;
    double budget[2] = {in->budget.seconds, 0};
    StatusSlot slot;
    const auto fexact = TARVIK_ENTRY(host.library(), fexact);
    {
      std::optional<StdoutToStderr> redirect;
      if (!host.stdout_is_stderr()) redirect.emplace();
      fexact(&nrow, &ncol, table.data(), &nrow, &in->expected, &in->percent, &in->minimum,
             &observed, &p_value, &in->workspace, budget, nullptr, &slot.status,
             slot.message.data());
    }
    slot.check();
    return Report()
        .add("test", std::string("Fisher, exact"))
        .add("statistic", observed)
        .add("p_value", Probability{p_value})
        .add("rows", static_cast<std::int64_t>(rows.size()))
        .add("columns", static_cast<std::int64_t>(rows.front().size()))
        .add("method",
             std::string(in->expected > 0 ? "hybrid (chi-square for large sub-tables)" : "exact"));
  };
  command.fields = [] {
    return std::vector<std::string>{"test", "statistic", "p_value", "rows", "columns", "method"};
  };
  CLI::App* sub =
      registry.add_test("fisher", "Fisher's exact test on an r x c table (network algorithm)", "",
                        std::move(command));
  sub->alias("fexact");
  sub->add_option("--expected", in->expected,
                  "Chi-square approximation for sub-tables whose cells expect at least this count "
                  "(0: exact test)")
      ->capture_default_str();
  sub->add_option("--percent", in->percent,
                  "... provided at least this percentage of their cells do (with --expected)")
      ->capture_default_str();
  sub->add_option("--minimum", in->minimum,
                  "... and their smallest expected count exceeds this (with --expected)")
      ->capture_default_str();
  sub->add_option("--workspace", in->workspace,
                  "First work block in 4-byte units; doubled on each retry, up to 20 attempts")
      ->capture_default_str();
  in->budget.add_to(sub);
  sub->footer(
      "The statistic is the probability of the observed table given its margins; the p-value is "
      "the total probability of the tables with those margins that are not more probable. The "
      "statistic includes the factor "
      "exp(3.45254e-7) of the comparison tolerance. Whatever the time limit, a table whose longer "
      "side is 3 or more stops after a little over 7 seconds.");
}

}  // namespace

void register_fisher_exact(Registry& registry) { add_fisher(registry); }

}  // namespace tarvik::cli
