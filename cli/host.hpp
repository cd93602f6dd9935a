// The context every subcommand runs in: the loaded library, the output mode,
// and the helpers that turn a library status into the host's exit.
#pragma once

#include <CLI/CLI.hpp>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "library.hpp"
#include "report.hpp"
#include "tarvik.h"

namespace tarvik::cli {

struct GlobalOptions {
  std::string library;
  std::string generator;  // "", "well" or "mt"
  bool json = false;
};

// The status and message arguments of one reporting entry.
struct StatusSlot {
  double status = 0;
  std::array<char, TARVIK_MESSAGE_SIZE> message{};

  // Throws StatusError when the entry reported a non-zero status.
  void check() const;
};

class Host {
 public:
  explicit Host(const GlobalOptions& options) : options_(options) {}

  // The library, loaded on first use, with the generator the user chose.
  const Library& library();

  // Selects MT19937-64 unless the user chose a generator: the kernel's draws
  // are not seeded, and a fresh WELL1024a state is all zeros.
  void prefer_seeded_generator();

  void print(const Report& report) const;
  bool json() const { return options_.json; }

  // A batch worker points its standard output at standard error once, so
  // the entries that print need not move it for every call.
  void set_stdout_is_stderr() { stdout_is_stderr_ = true; }
  bool stdout_is_stderr() const { return stdout_is_stderr_; }

 private:
  const GlobalOptions& options_;
  std::unique_ptr<Library> library_;
  bool stdout_is_stderr_ = false;
};

using Runner = std::function<void(Host&)>;

// Where a test command's data set comes from: its data options or a FILE in
// a single run, one line of the input in a batch run.
class DataInput {
 public:
  virtual ~DataInput() = default;

  // The options that give the data set inline, and the FILE argument.
  virtual void add_data_options(CLI::App* app) = 0;
  // The options that a batch run applies to every line.
  virtual void add_line_options(CLI::App*) {}
  // Makes a batch line, written as the inline option writes it, the data set.
  virtual void take_line(const std::string& line) = 0;
  // How a batch line is written, for the help.
  virtual std::string line_syntax() const = 0;

  std::string file;
};

// A test command as a single run and a batch run both use it.
struct TestCommand {
  std::shared_ptr<DataInput> input;
  // Reads the data set, runs the test and returns its results; throws
  // UsageError, StatusError or HostError.
  std::function<Report(Host&)> run;
  // The keys of its results in order, as a batch header lists them.
  std::function<std::vector<std::string>()> fields;
  // Its --time-limit in seconds, when it has one.
  const double* time_limit = nullptr;
  // It draws random numbers (a Monte Carlo test).
  bool monte_carlo = false;
  // It is an exact search, which may run out of time or memory; the command
  // that estimates the same p-value by Monte Carlo, if any, is named here.
  bool exact_search = false;
  std::string monte_carlo_command;
};

// Runs a test command. When an exact search runs out of time or memory,
// its message goes on to say what to do instead.
Report run_test(const TestCommand& command, Host& host);

// What to do when the exact search of a command ran out: `time` says
// whether a larger --time-limit may help, `monte_carlo_command` is its
// Monte Carlo twin ("" for none). An empty text when nothing would.
std::string exhausted_advice(bool time, const std::string& monte_carlo_command);

// The subcommands and what each runs. A batch registry holds the test
// commands under `batch`, with a FILE of data sets in place of their data
// options.
class Registry {
 public:
  enum class Mode { single, batch };

  explicit Registry(CLI::App& app, Mode mode = Mode::single) : app_(app), mode_(mode) {}

  // A new subcommand whose runner is called when it is chosen; the summary is
  // its line in the list of commands, the details open its own help.
  CLI::App* add(const std::string& name, const std::string& summary, Runner run);
  CLI::App* add(const std::string& name, const std::string& summary, const std::string& details,
                Runner run);

  // A test command; its data options (or, in batch, its FILE) are added here.
  CLI::App* add_test(const std::string& name, const std::string& summary,
                     const std::string& details, TestCommand command);

  Mode mode() const { return mode_; }

  // The runner of the chosen subcommand, or nullptr.
  const Runner* chosen() const;
  // The chosen test command and its name, or nullptr.
  const TestCommand* chosen_test(std::string* name = nullptr) const;

 private:
  struct Entry {
    CLI::App* app;
    Runner run;
    std::shared_ptr<TestCommand> test;
  };
  CLI::App& app_;
  Mode mode_;
  std::vector<Entry> commands_;
};

// Each family registers its subcommands.
void register_goodness_of_fit(Registry& registry);
void register_contingency(Registry& registry);
void register_kernel(Registry& registry);
void register_smirnov(Registry& registry);
void register_median_test(Registry& registry);
void register_kruskal_wallis(Registry& registry);
void register_friedman(Registry& registry);
void register_fisher_exact(Registry& registry);
void register_mann_whitney(Registry& registry);

// Every test command, in family order.
void register_tests(Registry& registry);

// Options shared by the subcommands of several families.
struct BudgetOption {
  double seconds = 60;
  void add_to(CLI::App* app);
};

// A test command that reads `input` and honours the --time-limit of
// `budget`; `run` and `fields` are the caller's to set.
inline TestCommand timed_test(std::shared_ptr<DataInput> input, const BudgetOption& budget,
                              bool monte_carlo = false) {
  TestCommand command;
  command.input = std::move(input);
  command.time_limit = &budget.seconds;
  command.monte_carlo = monte_carlo;
  return command;
}

// An exact test command that reads `input` and honours the --time-limit of
// `budget`; `monte_carlo_command` estimates the same p-value.
inline TestCommand exact_search(std::shared_ptr<DataInput> input, const BudgetOption& budget,
                                std::string monte_carlo_command) {
  TestCommand command = timed_test(std::move(input), budget);
  command.exact_search = true;
  command.monte_carlo_command = std::move(monte_carlo_command);
  return command;
}

struct MonteCarloOptions {
  double draws = 10000;
  double seed = 1;
  void add_to(CLI::App* app);
  // Refuses a fractional or negative number of draws and a fractional seed.
  void check() const;
  // The draws and the seed as a report shows them.
  void add_to(Report& report) const;
};

}  // namespace tarvik::cli
