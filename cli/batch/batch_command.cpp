/*
 * Puts the batch subcommand on the command line and turns its parsed options into one run over the
 * input lines. add_batch_command binds the options to a BatchOptions, which run_batch reads once
 * parsing is over. run_batch checks and converts them into RunSettings, opens the input, and hands
 * both to run_lines with the command and its row format. Bad option values are thrown as
 * UsageError before the input is opened.
 */
#include "batch_command.hpp"

#include <sched.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <thread>

#include "batch/input_lines.hpp"
#include "batch/rows.hpp"
#include "batch/runner.hpp"
#include "data.hpp"

namespace tarvik::cli {
namespace {

// The text repeats values that live elsewhere, such as the 64 MiB default of
// BatchOptions::cache_size and the exit codes run_batch returns, so a change there must be carried
// over here.
constexpr const char* kBatchFooter =
    R"(Runs COMMAND on every line of FILE, or of standard input: each line that is
not blank and does not start with '#' is one data set, written as COMMAND's
inline option writes it: a table "3,1;1,3" for fisher, fisher-mc and exact-ct;
groups "1.2,3.4;5.1,4.8" for kw-*, median-* and the two-sample tests (mw-*,
ks-*), whose two groups are the two samples; blocks "1,2,3;2,1,3" for
friedman-*; counts "10,20,30" for chisq-* (with --proportions as an option).
COMMAND's options apply to every line. A Monte Carlo command starts every line
from its --seed, so a line's result depends neither on its place in the input
nor on the number of workers.

Output: one row per data set, in input order; tab-separated with a header
(line, status, message, then COMMAND's result fields as its text output shows
them), or JSON Lines with --json (the fields of COMMAND --json, at full
precision). 'line' is the line's number in the input. 'status' is 0 for a
result, else what a single run of the line would exit with, and 'message'
says why: 2 the line is not a data set of COMMAND; 1, 7, 8, 10 or 99 the
library's status; 7 also when the line's worker gave no answer within
--line-timeout (it is then stopped), 99 when it died on the line. The run goes
on after a failed line.

A line that repeats an earlier one, to the letter, is not run again: it takes
the earlier line's row (its own line number aside). Results, refusals and
lines that are not data sets (status 0, 1 and 2) are kept for the most recent
distinct lines, in at most --cache-size MiB (64 by default; 0 runs every
line); a line that failed for time, memory or its worker runs again. The rows
are those a run of every line would give. Looking a line up costs the runner
about a microsecond, which shows where it is the bottleneck (the fastest
tests on many workers): while the repeats of a window of lines save the
workers less than that, the lines pass the cache by, for ever longer rests.

Exit status: 0 when every line succeeded, 1 when any failed; 2 a usage error,
3 the library or FILE could not be opened.

A progress line (lines done, rate, time left) shows on standard error when it
is a terminal.)";

// Counts the cores this process may run on, not those of the machine: pinned to 4 cores of 64, it
// gives 4. Should the affinity call fail, it falls back on the thread library's count, which is 0
// when unknown and is then taken as 1.
unsigned usable_cores() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

// Checked before the job count is narrowed to unsigned, so that cast loses nothing.
constexpr long long kMostJobs = 1024;

}  // namespace

// CLI11 keeps references to the fields of options and writes them while it parses, so the object
// must outlive the parsing.
CLI::App* add_batch_command(CLI::App& app, BatchOptions& options) {
  CLI::App* batch = app.add_subcommand(
      "batch", "Run a test command on every line of a file: one data set a line");
  batch->footer(kBatchFooter);
  // Exactly one COMMAND must follow; batch alone is a parse error.
  batch->require_subcommand(1);
  batch
      ->add_option("--jobs,-j", options.jobs,
                   "Worker processes, each loading the library once (default: one per core)")
      ->type_name("N");
  batch
      ->add_option("--line-timeout", options.line_timeout,
                   "Seconds a worker may spend on one line before it is stopped (default: "
                   "COMMAND's --time-limit plus 10; none when it has none)")
      ->type_name("SECONDS");
  batch
      ->add_option("--cache-size", options.cache_size,
                   "MiB of results kept for lines that repeat an earlier one (default 64; 0: "
                   "run every line)")
      ->type_name("MIB");
  return batch;
}

int run_batch(const GlobalOptions& global, const BatchOptions& options,
              const TestCommand& command) {
  batch::RunSettings settings;
  if (options.jobs == 0) {
    settings.jobs = usable_cores();
  } else {
    const long long jobs = whole_number(options.jobs, "--jobs");
    if (jobs < 1 || jobs > kMostJobs) {
      throw UsageError("--jobs must lie between 1 and " + std::to_string(kMostJobs));
    }
    settings.jobs = static_cast<unsigned>(jobs);
  }
  // Written as a negated test so that NaN, for which >= is false, is refused along with negative
  // values.
  if (!(options.line_timeout >= 0) || std::isinf(options.line_timeout)) {
    throw UsageError("--line-timeout must be a positive number of seconds");
  }
  if (options.line_timeout > 0) {
    settings.line_timeout = options.line_timeout;
  } else {
    // A command without a time limit (0) may take as long as it takes.
    const double limit = command.options->time_limit;
    // With a time limit of 30 a line gets 40 seconds; a negative limit counts as 0 and gives 10,
    // and an infinite or NaN one counts as 60 and gives 70.
    settings.line_timeout = limit == 0 ? std::numeric_limits<double>::infinity()
                                       : (std::isfinite(limit) ? std::max(limit, 0.0) : 60) + 10;
  }
  const long long cache_mib = whole_number(options.cache_size, "--cache-size");
  if (cache_mib < 0) throw UsageError("--cache-size must not be negative");
  settings.cache_bytes = static_cast<std::size_t>(cache_mib) << 20;
  settings.progress = ::isatty(STDERR_FILENO) != 0;

  const std::string& path = command.input->file;
  // Without this, a run with no FILE would sit waiting on the keyboard.
  if ((path.empty() || path == "-") && ::isatty(STDIN_FILENO)) {
    throw UsageError("give a FILE of data sets, one a line, or pipe them to standard input");
  }
  batch::InputLines input(path);
  const batch::RowFormat format(command.fields(), global.json);
  // The setup only points at these objects, so they must stay alive until run_lines returns.
  batch::WorkerSetup setup{&global, &command, &format};
  return batch::run_lines(input, setup, settings, STDOUT_FILENO) ? 0 : 1;
}

}  // namespace tarvik::cli
