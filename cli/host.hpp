// The context every subcommand runs in: the loaded library, the output mode,
// and the helpers that turn a library status into the host's exit.
#pragma once

#include <CLI/CLI.hpp>
#include <array>
#include <functional>
#include <memory>
#include <string>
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

 private:
  const GlobalOptions& options_;
  std::unique_ptr<Library> library_;
};

using Runner = std::function<void(Host&)>;

// The subcommands and what each runs.
class Registry {
 public:
  explicit Registry(CLI::App& app) : app_(app) {}

  // A new subcommand whose runner is called when it is chosen; the summary is
  // its line in the list of commands, the details open its own help.
  CLI::App* add(const std::string& name, const std::string& summary, Runner run);
  CLI::App* add(const std::string& name, const std::string& summary, const std::string& details,
                Runner run);

  // The runner of the chosen subcommand, or nullptr.
  const Runner* chosen() const;

 private:
  CLI::App& app_;
  std::vector<std::pair<CLI::App*, Runner>> commands_;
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

// Options shared by the subcommands of several families.
struct BudgetOption {
  double seconds = 60;
  void add_to(CLI::App* app);
};

struct MonteCarloOptions {
  double draws = 10000;
  double seed = 1;
  void add_to(CLI::App* app);
};

}  // namespace tarvik::cli
