#include "host.hpp"

#include <cstring>
#include <iostream>

#include "data.hpp"

namespace tarvik::cli {

void StatusSlot::check() const {
  if (status == 0) return;
  std::string text(message.data(), ::strnlen(message.data(), message.size()));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  throw StatusError(status, text);
}

const Library& Host::library() {
  if (!library_) {
    library_ = load_library(options_.library);
    if (!options_.generator.empty()) {
      const double choice = options_.generator == "well" ? 1 : 2;
      TARVIK_ENTRY(*library_, randtype)(&choice);
    }
  }
  return *library_;
}

void Host::prefer_seeded_generator() {
  const Library& lib = library();
  if (options_.generator.empty()) {
    const double mt = 2;
    TARVIK_ENTRY(lib, randtype)(&mt);
  }
}

void Host::print(const Report& report) const { report.print(std::cout, options_.json); }

CLI::App* Registry::add(const std::string& name, const std::string& summary, Runner run) {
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
  auto test = std::make_shared<TestCommand>(std::move(command));
  CLI::App* sub = app_.add_subcommand(name, summary);
  if (!details.empty()) sub->footer(details);
  Runner run;
  if (mode_ == Mode::single) {
    test->input->add_data_options(sub);
    run = [test](Host& host) { host.print(run_test(*test, host)); };
  } else {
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
    if (entry.app->parsed() && entry.test) {
      if (name) *name = entry.app->get_name();
      return entry.test.get();
    }
  }
  return nullptr;
}

namespace {

// The library's texts for a time limit that a larger one would lift; the
// Fisher family's other time-out is its fixed check of about 7 seconds.
bool caller_time_limit(const std::string& message) {
  return message.rfind("Maximum time of ", 0) == 0;
}

// The library's texts for a size past a fixed limit, which no other method
// of the library's serves either; its other status 8 texts are of memory.
bool fixed_size_limit(const std::string& message) {
  return message.rfind("The number of ", 0) == 0 || message.rfind("The sum of TABLE", 0) == 0;
}

}  // namespace

std::string exhausted_advice(bool time, const std::string& monte_carlo_command) {
  std::string advice;
  if (time) advice = "A larger --time-limit may let the exact search finish";
  if (!monte_carlo_command.empty()) {
    advice += advice.empty() ? "" : ", or ";
    advice += monte_carlo_command + " estimates the p-value by Monte Carlo";
  }
  return advice.empty() ? advice : advice + ".";
}

Report run_test(const TestCommand& command, Host& host) {
  try {
    return command.run(host);
  } catch (const StatusError& e) {
    const std::string message = e.what();
    const bool time = e.status == 7;
    const bool memory = e.status == 8 && !fixed_size_limit(message);
    if (!command.exact_search || !(time || memory)) throw;
    const std::string advice =
        exhausted_advice(time && caller_time_limit(message), command.monte_carlo_command);
    if (advice.empty()) throw;
    const bool stop = !message.empty() && message.back() == '.';
    throw StatusError(e.status, message + (stop ? " " : ". ") + advice);
  }
}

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

void BudgetOption::add_to(CLI::App* app) {
  app->add_option("--time-limit", seconds, "Time limit in seconds (a negative limit fails at once)")
      ->capture_default_str();
}

void MonteCarloOptions::add_to(CLI::App* app) {
  app->add_option("--draws", draws, "Number of random draws")->capture_default_str();
  app->add_option("--seed", seed, "Seed of the random generators (a 32-bit integer)")
      ->capture_default_str();
}

void MonteCarloOptions::check() const {
  if (whole_number(draws, "--draws") < 0) throw UsageError("--draws must not be negative");
  whole_number(seed, "--seed");
}

void MonteCarloOptions::add_to(Report& report) const {
  report.add("draws", static_cast<std::int64_t>(draws))
      .add("seed", static_cast<std::int64_t>(seed));
}

}  // namespace tarvik::cli
