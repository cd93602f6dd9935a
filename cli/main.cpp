// tarvik: the command-line host of libtarvik. It loads the library by name,
// as any host does, and runs one test per invocation, or one per line of a
// file with `batch`.
#include <CLI/CLI.hpp>
#include <cmath>
#include <iostream>
#include <nlohmann/json.hpp>

#include "batch/batch_command.hpp"
#include "host.hpp"
#include "tarvik/version.h"

using namespace tarvik::cli;

namespace {

// The defaults told here are the method strings that the register functions pass: mw-exact passes
// "exact", mw-mc "monte-carlo". A change there has to be repeated in this text.
constexpr const char* kFooter = R"(Run 'tarvik COMMAND --help' for the options of a command.

Data:
  A test command reads its data set from its options, from a FILE (CSV or
  whitespace-separated, an optional header line, '#' comments), or from
  standard input; `tarvik batch` runs one on every line of a file.

Methods:
  Every test command takes --method exact, monte-carlo or auto; a command
  ending in -exact (and fisher, exact-ct) defaults to exact, one ending in
  -mc to monte-carlo. auto runs the exact search within half the time limit
  and the memory limit, else answers by Monte Carlo, and its note says why.
  A Monte Carlo answer shows its draws, the exceedances counted and the
  p-value's interval at --pvalue-confidence (0.99); an exact p-value is
  right to about 1e-10 relative (--json --all-fields shows its interval as
  [p, p]).

Exit status:
  0 success; 2 usage error; 3 the library or a file could not be opened;
  otherwise the status the library reported (1 invalid input, 7 time limit
  exceeded, 8 size or memory limit exceeded, 10 cancelled, 99 internal
  error), with its message on standard error. `tarvik batch` exits with 0
  when every line succeeded and 1 when any failed.

Environment:
  TARVIK_LIBRARY  the library to load when --library is not given; without
                  either, "libtarvik.so" as the dynamic loader finds it, else
                  the one installed beside this program.)";

// A status of 0 means that the error did not come from the library, and it is then left out. With
// status 7 the text form ends in " (status 7)". The exit code is only handed back, so that a
// caller can report and return in one statement.
int report_error(const GlobalOptions& options, const std::string& command, double status,
                 const std::string& message, int exit_code) {
  if (options.json) {
    nlohmann::ordered_json error = {{"command", command}, {"error", message}};
    if (status != 0) error["status"] = status;
    // The message may quote bytes of the input that are not UTF-8.
    std::cerr << error.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  } else {
    std::cerr << "tarvik " << command << ": " << message;
    if (status != 0) std::cerr << " (status " << status << ")";
    std::cerr << '\n';
  }
  return exit_code;
}

int usage_error(const std::string& what) {
  std::cerr << "tarvik: " << what << "\nRun 'tarvik --help' for the commands and "
            << "'tarvik <command> --help' for their options.\n";
  return kExitUsage;
}

// This program's version (that of the headers it was built with) and the
// library's, which may come from another build.
int print_version(const GlobalOptions& options, Host& host) {
  // Written and flushed before the library is loaded, so the program's own version appears even
  // when loading fails. In JSON mode nothing is printed yet, because the output has to be a single
  // object.
  std::cout << (options.json ? "" : "tarvik " TARVIK_VERSION_STRING "\n") << std::flush;
  const Library& lib = host.library();
  const std::string version = lib.version();
  if (options.json) {
    nlohmann::ordered_json object = {{"version", TARVIK_VERSION_STRING},
                                     {"library_version", nullptr},
                                     {"library", lib.file()}};
    // The key is always present and stays null when the library reports no version.
    if (!version.empty()) object["library_version"] = version;
    std::cout << object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
              << '\n';
  } else if (version.empty()) {
    std::cout << "library of unknown version (it exports no tarvik_version_string) " << lib.file()
              << '\n';
  } else {
    std::cout << "library " << version << ' ' << lib.file() << '\n';
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Exact and Monte Carlo significance tests for distribution-free statistics.",
               "tarvik"};
  app.footer(kFooter);
  // Zero subcommands must be allowed for --version to work alone; the case without either is
  // caught after parsing.
  app.require_subcommand(0, 1);
  // Lets global options follow the subcommand, as in 'tarvik mw-exact --json'. Subcommands inherit
  // this setting when they are created, so it has to precede the registrations below.
  app.fallthrough();

  GlobalOptions options;
  bool show_version = false;
  app.add_flag("--version", show_version,
               "Print the versions of this program and of the library it loads, and exit");
  app.add_option("--library", options.library, "Path of libtarvik.so to load");
  app.add_option("--generator", options.generator,
                 "Random generator of the kernel commands (binomial, multinomial, permutation): "
                 "well (WELL1024a) or mt (MT19937-64, the default); the tests draw from seeded "
                 "MT19937-64 streams of their own")
      ->check(CLI::IsMember({"well", "mt"}));
  // The option is kept because --all-fields refers to it: giving that flag without --json is a
  // parse error.
  CLI::Option* json = app.add_flag("--json", options.json, "Print results as JSON");
  app.add_flag("--all-fields", options.all_fields,
               "With --json: every field of a test command, null where the answer gives none "
               "(an exact p-value's interval is then [p, p])")
      ->needs(json);

  Registry registry(app);
  register_tests(registry);
  BatchOptions batch_options;
  // The test commands are registered a second time below the batch command, as separate CLI::App
  // objects with inputs and options of their own. Thus `mw-exact` and `batch mw-exact` share no
  // parsed state.
  Registry batch_registry(*add_batch_command(app, batch_options), Registry::Mode::batch);
  register_tests(batch_registry);
  // Goes to the single registry only; Registry::add throws for a batch one.
  register_kernel(registry);

  try {
    // Both help exceptions derive from CLI::ParseError, so they must be caught before it, or a
    // request for help would end as a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return usage_error(e.what());
  }

  // The Host keeps a reference to `options`, which therefore has to outlive it; nothing is loaded
  // yet.
  Host host(options);
  // Comes before the check for a subcommand, so --version needs none, and if one is given it is
  // not run.
  if (show_version) {
    try {
      return print_version(options, host);
    } catch (const HostError& e) {
      return report_error(options, "--version", 0, e.what(), kExitHost);
    }
  }
  if (app.get_subcommands().empty()) return usage_error("A subcommand is required");
  // This is the top-level name, which the error reports below use.
  const std::string command = app.get_subcommands().front()->get_name();
  try {
    // Asked first because a batch command leaves no parsed entry in the single registry, whose
    // chosen() would then return null. The runner of a single test command prints its own report,
    // while run_batch returns the exit code itself.
    if (const TestCommand* test = batch_registry.chosen_test()) {
      return run_batch(options, batch_options, *test);
    }
    (*registry.chosen())(host);
  } catch (const StatusError& e) {
    // The one case in which the exit code depends on the error: exit_code_of derives it from the
    // exception, while the handlers below use fixed codes.
    return report_error(options, command, e.status, e.what(), exit_code_of(e));
  } catch (const UsageError& e) {
    return report_error(options, command, 0, e.what(), kExitUsage);
  } catch (const HostError& e) {
    return report_error(options, command, 0, e.what(), kExitHost);
  } catch (const std::exception& e) {
    // Catches what the commands do not throw on purpose, such as std::bad_alloc, so that it too
    // ends in a message and an exit code instead of std::terminate.
    return report_error(options, command, 0, e.what(), kExitHost);
  }
  return 0;
}
