// Runs the command-line host as a user's shell would: arguments, standard
// input from a pipe (or nothing), and both outputs and the exit code back.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvik::cli_test {

struct Outcome {
  int exit_code = -1;  // 128 + the signal for a host killed by one
  std::string out;
  std::string err;
};

// `input`: what the host reads on standard input through a pipe; without
// it, standard input is /dev/null.
Outcome run_host(const std::vector<std::string>& args,
                 const std::optional<std::string>& input = std::nullopt);

// The host's path, as the build passed it.
const std::string& host_path();

}  // namespace tarvik::cli_test
