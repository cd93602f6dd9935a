// `tarvik batch COMMAND [options of COMMAND] [FILE]`: one test per line of
// FILE or standard input, on worker processes, rows in input order.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "host.hpp"

namespace tarvik::cli {

struct BatchOptions {
  double jobs = 0;          // 0: one worker per core
  double line_timeout = 0;  // 0: the command's time limit and 10 seconds more
  double cache_size = 64;   // MiB of results kept for lines that repeat; 0: none
};

// Adds the `batch` subcommand; the test commands are to be registered on the
// subcommand it returns, in a batch registry.
CLI::App* add_batch_command(CLI::App& app, BatchOptions& options);

// Runs `command` on every line of its FILE; returns the exit code: 0 when
// every line succeeded, 1 when any failed. Throws UsageError and HostError
// for what stops the whole run.
int run_batch(const GlobalOptions& global, const BatchOptions& options, const TestCommand& command);

}  // namespace tarvik::cli
