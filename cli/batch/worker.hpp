// A batch worker: a process of its own that loads the library once and runs
// the lines it is sent, one after another, answering each with its row.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "host.hpp"
#include "rows.hpp"

namespace tarvik::cli::batch {

struct WorkerSetup {
  const GlobalOptions* options;
  const TestCommand* command;
  const RowFormat* format;
};

struct WorkerProcess {
  pid_t pid = -1;
  int fd = -1;  // the runner's end of the worker's socket
};

// Starts a worker; the child closes `inherited` (the runner's other
// descriptors) first. Throws HostError when no process can be started.
WorkerProcess start_worker(const WorkerSetup& setup, const std::vector<int>& inherited);

// What a worker's end says about how it ended, for the row of the line it
// was running: "killed by signal 11 (Segmentation fault)".
std::string describe_end(int wait_status);

}  // namespace tarvik::cli::batch
