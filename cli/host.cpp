#include "host.hpp"

#include <cstring>
#include <iostream>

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
  CLI::App* sub = app_.add_subcommand(name, summary);
  commands_.emplace_back(sub, std::move(run));
  return sub;
}

CLI::App* Registry::add(const std::string& name, const std::string& summary,
                        const std::string& details, Runner run) {
  CLI::App* sub = add(name, summary, std::move(run));
  sub->footer(details);
  return sub;
}

const Runner* Registry::chosen() const {
  for (const auto& [sub, run] : commands_) {
    if (sub->parsed()) return &run;
  }
  return nullptr;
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

}  // namespace tarvik::cli
