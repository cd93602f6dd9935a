// What the host prints: results as aligned text or as JSON, and the errors
// that end a command.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <nlohmann/json.hpp>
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

// The exit code of a run that the library stopped: its status, or 1 for a
// status no exit code can carry.
inline int exit_code_of(const StatusError& error) {
  return error.status >= 1 && error.status < 256 ? static_cast<int>(error.status) : 1;
}

// A p-value or another probability of the test: the text shows it to six
// significant digits, JSON at full precision.
struct Probability {
  double value;
};

// How far a p-value can be trusted, as two probabilities: the text shows
// "low high", JSON [low, high].
struct Interval {
  double low, high;
};

// A field that the answer does not give: empty text, JSON null.
using Absent = std::monostate;

class Report {
 public:
  using Value = std::variant<Absent, double, std::int64_t, std::uint64_t, std::string,
                             std::vector<double>, Probability, Interval>;
  using Field = std::pair<std::string, Value>;

  // A named result; the key is the JSON name, and the text shows it with
  // blanks for underscores.
  Report& add(std::string key, Value value);

  const std::vector<Field>& fields() const { return fields_; }
  // The value of a key, or nullptr.
  const Value* find(const std::string& key) const;

  // Text for a person, or one JSON object for a program.
  void print(std::ostream& out, bool json) const;

 private:
  std::vector<Field> fields_;
};

// A number as the text output shows it: 12 significant digits, "nan", "inf".
std::string format_number(double value);

// A probability as the text output shows it: six significant digits.
std::string format_probability(double value);

// A value as the text output shows it, and as JSON (full precision, null for
// a number that is not finite).
std::string as_text(const Report::Value& value);
nlohmann::ordered_json as_json(const Report::Value& value);

}  // namespace tarvik::cli
