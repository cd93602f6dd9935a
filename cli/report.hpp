// What the host prints: results as aligned text or as JSON, and the errors
// that end a command.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace tarvik::cli {

// The user asked for something the host cannot do (exit code 2).
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The host itself failed: the library cannot be loaded, a file cannot be read
// (exit code 3).
struct HostError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The library reported a non-zero status; the exit code is the status.
struct StatusError : std::runtime_error {
  StatusError(double code, const std::string& message)
      : std::runtime_error(message), status(code) {}
  double status;
};

inline constexpr int kExitUsage = 2;
inline constexpr int kExitHost = 3;

class Report {
 public:
  using Value = std::variant<double, std::int64_t, std::string, std::vector<double>>;

  // A named result; the key is the JSON name, and the text shows it with
  // blanks for underscores.
  Report& add(std::string key, Value value);

  // Text for a person, or one JSON object for a program.
  void print(std::ostream& out, bool json) const;

 private:
  std::vector<std::pair<std::string, Value>> fields_;
};

// A number as the text output shows it: 12 significant digits, "nan", "inf".
std::string format_number(double value);

}  // namespace tarvik::cli
