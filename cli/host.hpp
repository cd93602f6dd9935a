// The context every subcommand runs in: the loaded library, the output mode,
// and the helpers that turn a library status into the host's exit.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "library.hpp"
#include "report.hpp"
#include "tarvik.h"
#include "test_options.hpp"

namespace tarvik::cli {

struct GlobalOptions {
  std::string library;
  std::string generator;  // "", "well" or "mt"
  bool json = false;
  bool all_fields = false;  // with json: every field of a test, null where absent
};

class Host {
 public:
  explicit Host(const GlobalOptions& options) : options_(options) {}

  // The library, loaded on first use.
  const Library& library();

  // Selects the generator of the kernel's draws that the user chose, else
  // MT19937-64: those draws are not seeded, and a fresh WELL1024a state is
  // all zeros. The test commands draw from streams of their own.
  void select_generator();

  void print(const Report& report) const;
  bool json() const { return options_.json; }
  bool all_fields() const { return options_.all_fields; }

 private:
  const GlobalOptions& options_;
  std::unique_ptr<Library> library_;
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
  // Its method, limits and draws, which every line of a batch shares.
  std::shared_ptr<TestOptions> options;
  // Reads the data set, runs the test and returns its results; throws
  // UsageError, StatusError or HostError.
  std::function<Report(Host&)> run;
  // The keys of its results in order, as a batch header lists them.
  std::function<std::vector<std::string>()> fields;
  // The command that answers by Monte Carlo by default, for the advice when
  // an exact search runs out ("" when this command's --method is the way).
  std::string monte_carlo_command;
};

// A test command that reads `input` and answers by `method` unless its
// --method says otherwise; `run` and `fields` are the caller's to set.
TestCommand test_command(std::shared_ptr<DataInput> input, const char* method,
                         std::string monte_carlo_command = "");

// Runs a test command. The library's messages say what to do in this
// program's options; with --json --all-fields the report holds every field
// of the command.
Report run_test(const TestCommand& command, Host& host);

// The library's advice in a message ("the Monte Carlo method, the auto
// method or a longer time limit would answer") in the options of this
// program, `monte_carlo_command` naming the Monte Carlo command ("" for
// --method monte-carlo).
std::string in_host_terms(std::string message, const std::string& monte_carlo_command);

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

}  // namespace tarvik::cli
