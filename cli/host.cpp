/*
 * Connects the parsed command line to the native library. A Registry creates the subcommands and
 * remembers what each one runs; after parsing, the chosen entry is looked up and run with a Host,
 * which loads the library when first asked for it. Test commands go through run_test, which
 * rewords the library's errors and can fill out the report. The same registration code serves
 * single and batch runs, with the registry's mode deciding which options a subcommand gets.
 */
#include "host.hpp"

#include <algorithm>
#include <iostream>

#include "tarvik/api.h"

namespace tarvik::cli {

// Later calls return the same object, so entries taken from it remain valid as long as the Host
// lives.
const Library& Host::library() {
  if (!library_) library_ = load_library(options_.library);
  return *library_;
}

void Host::select_generator() {
  // An empty choice falls to 2 just as "mt" does. The entry takes its argument by pointer, hence
  // the named variable.
  const double choice = options_.generator == "well" ? 1 : 2;
  TARVIK_ENTRY(library(), randtype)(&choice);
}

void Host::print(const Report& report) const { report.print(std::cout, options_.json); }

CLI::App* Registry::add(const std::string& name, const std::string& summary, Runner run) {
  // A batch needs a TestCommand to run on every line, and a bare runner has none; registering one
  // is a programming error.
  if (mode_ == Mode::batch) throw std::logic_error("batch runs test commands only: " + name);
  CLI::App* sub = app_.add_subcommand(name, summary);
  commands_.push_back({sub, std::move(run), nullptr});
  return sub;
}

CLI::App* Registry::add(const std::string& name, const std::string& summary,
                        const std::string& details, Runner run) {
  CLI::App* sub = add(name, summary, std::move(run));
  sub->footer(details);
  return sub;
}

CLI::App* Registry::add_test(const std::string& name, const std::string& summary,
                             const std::string& details, TestCommand command) {
  // Shared because the runner's closure and the registry entry both hold the command; the options
  // bound below write into its input, which must not move or die before the run.
  auto test = std::make_shared<TestCommand>(std::move(command));
  CLI::App* sub = app_.add_subcommand(name, summary);
  if (!details.empty()) sub->footer(details);
  Runner run;
  if (mode_ == Mode::single) {
    test->input->add_data_options(sub);
    run = [test](Host& host) { host.print(run_test(*test, host)); };
  } else {
    // In batch mode `run` stays empty, so chosen() passes the entry over and chosen_test() is the
    // way to find it.
    test->input->add_line_options(sub);
    sub->add_option(
        "FILE", test->input->file,
        "Data sets, one a line: " + test->input->line_syntax() + " (- or none: standard input)");
  }
  commands_.push_back({sub, std::move(run), std::move(test)});
  return sub;
}

const Runner* Registry::chosen() const {
  for (const auto& entry : commands_) {
    if (entry.app->parsed() && entry.run) return &entry.run;
  }
  return nullptr;
}

const TestCommand* Registry::chosen_test(std::string* name) const {
  for (const auto& entry : commands_) {
    // Entries made by add() have no test and are skipped, so a null result can also mean that a
    // command of another kind was chosen.
    if (entry.app->parsed() && entry.test) {
      if (name) *name = entry.app->get_name();
      return entry.test.get();
    }
  }
  return nullptr;
}

TestCommand test_command(std::shared_ptr<DataInput> input, const char* method,
                         std::string monte_carlo_command) {
  TestCommand command;
  command.input = std::move(input);
  command.options = std::make_shared<TestOptions>(method);
  command.monte_carlo_command = std::move(monte_carlo_command);
  return command;
}

namespace {

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text. "or be rescaled" is replaced by a text that
  // contains it, so searching from the same place again would never end.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Every field of the command in its order, null where the answer gives
// none; fields beyond the command's list (a file's group labels) follow.
Report with_all_fields(const Report& report, const std::vector<std::string>& fields) {
  Report all;
  for (const std::string& key : fields) {
    const Report::Value* value = report.find(key);
    all.add(key, value ? *value : Report::Value{});
  }
  for (const auto& [key, value] : report.fields()) {
    if (std::find(fields.begin(), fields.end(), key) == fields.end()) all.add(key, value);
  }
  return all;
}

}  // namespace

std::string in_host_terms(std::string message, const std::string& monte_carlo_command) {
  // With "median-mc" the advice "the Monte Carlo method" becomes "median-mc"; with an empty name
  // it becomes "--method monte-carlo".
  replace_all(message, "the Monte Carlo method",
              monte_carlo_command.empty() ? "--method monte-carlo" : monte_carlo_command);
  replace_all(message, "the auto method", "--method auto");
  replace_all(message, "a longer time limit", "a larger --time-limit");
  replace_all(message, "a larger memory limit", "a larger --memory-limit");
  replace_all(message, "or be rescaled", "or be rescaled (--rescale)");
  return message;
}

Report run_test(const TestCommand& command, Host& host) {
  Report report;
  try {
    report = command.run(host);
  } catch (const StatusError& e) {
    // Only the wording changes; the status is carried over because main derives the exit code from
    // it.
    throw StatusError(e.status, in_host_terms(e.what(), command.monte_carlo_command));
  }
  return host.json() && host.all_fields() ? with_all_fields(report, command.fields()) : report;
}

// main calls this once for the single registry and once for the batch one, so a family added here
// appears in both.
void register_tests(Registry& registry) {
  register_goodness_of_fit(registry);
  register_fisher_exact(registry);
  register_contingency(registry);
  register_mann_whitney(registry);
  register_kruskal_wallis(registry);
  register_friedman(registry);
  register_smirnov(registry);
  register_median_test(registry);
}

}  // namespace tarvik::cli
