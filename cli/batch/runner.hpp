// The runner of a batch: it reads the data sets, keeps a bounded window of
// them in flight across the workers, and writes their rows in input order.
// A worker that dies or hangs on a line costs that line alone: the line gets
// a row saying so, the worker is replaced, and its other lines run again.
// A line equal to an earlier one runs once: the later ones take its row.
#pragma once

#include "input_lines.hpp"
#include "worker.hpp"

namespace tarvik::cli::batch {

struct RunSettings {
  unsigned jobs = 1;
  // A worker that spends longer than this on one line is stopped.
  double line_timeout = 70;
  bool progress = false;
  // The bound of the results kept for lines that repeat; 0: every line runs.
  std::size_t cache_bytes = 0;
};

// Writes the rows of every data set of `input` to `out_fd`; returns whether
// every line succeeded. Throws HostError when no worker can start or the
// output cannot be written.
bool run_lines(InputLines& input, const WorkerSetup& setup, const RunSettings& settings,
               int out_fd);

}  // namespace tarvik::cli::batch
