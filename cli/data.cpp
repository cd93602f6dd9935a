/*
 * Parses numbers from option text, files and standard input. Each line is cut into fields, and a
 * field counts as a number only if all of it converts. Tables are built line by line with a fixed
 * width, and the first bad line stops the reading with a UsageError that names the source and
 * line. A file that cannot be opened is a HostError instead.
 */
#include "data.hpp"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "report.hpp"

namespace tarvik::cli {
namespace {

// The carriage return is included so that files with CRLF line ends read like others.
bool is_separator(char c) { return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r'; }

// Runs of separators count as one, so "1, 2" gives two fields, and so does "1,,2": an empty cell
// is not kept as a missing value.
std::vector<std::string> split_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  for (char c : line) {
    if (is_separator(c)) {
      if (!field.empty()) fields.push_back(std::move(field));
      // A moved-from string has an unspecified value, so it is cleared before the next field is
      // collected.
      field.clear();
    } else {
      field += c;
    }
  }
  if (!field.empty()) fields.push_back(std::move(field));
  return fields;
}

bool parse_number(const std::string& field, double& value) {
  const char* begin = field.c_str();
  char* end = nullptr;
  errno = 0;
  value = std::strtod(begin, &end);
  // Something must have been converted and nothing may be left over: "12abc" stops at 'a' and
  // fails. The spellings "nan" and "inf" that strtod knows pass.
  return end != begin && *end == '\0';
}

}  // namespace

std::vector<double> parse_numbers(const std::string& text, const std::string& what) {
  std::vector<double> numbers;
  for (const std::string& field : split_fields(text)) {
    double value = 0;
    if (!parse_number(field, value)) {
      throw UsageError(what + ": '" + field + "' is not a number");
    }
    numbers.push_back(value);
  }
  return numbers;
}

std::vector<double> Table::column(std::size_t j) const {
  std::vector<double> values;
  values.reserve(rows.size());
  // at() throws std::out_of_range for a column the row does not have.
  for (const auto& row : rows) values.push_back(row.at(j));
  return values;
}

std::vector<double> Table::flat() const {
  std::vector<double> values;
  for (const auto& row : rows) values.insert(values.end(), row.begin(), row.end());
  return values;
}

namespace {

Table parse_table(std::istream& in, const std::string& source) {
  Table table;
  std::string line;
  std::size_t line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    const std::vector<std::string> fields = split_fields(line);
    std::vector<double> row;
    bool numeric = true;
    for (const std::string& field : fields) {
      double value = 0;
      if (!parse_number(field, value)) {
        numeric = false;
        break;
      }
      row.push_back(value);
    }
    if (!numeric) {
      // Only the first line that is neither blank nor a comment can be the header; a later line
      // with text is an error.
      if (table.rows.empty() && table.header.empty()) {
        table.header = fields;
        continue;
      }
      throw UsageError(source + ", line " + std::to_string(line_number) +
                       ": expected numbers, found '" + line + "'");
    }
    // The header sets the width until the first row is stored: after "a,b" the line "1 2 3" is
    // refused as 3 fields where 2 were expected.
    const std::size_t width = table.columns();
    if ((!table.rows.empty() || !table.header.empty()) && row.size() != width) {
      throw UsageError(source + ", line " + std::to_string(line_number) + ": " +
                       std::to_string(row.size()) + " fields where " + std::to_string(width) +
                       " were expected");
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace

Table read_table(const std::string& path) {
  if (path == "-") return parse_table(std::cin, "standard input");
  std::ifstream file(path);
  if (!file) throw HostError("cannot open '" + path + "'");
  return parse_table(file, path);
}

Table read_input(const std::string& path, const std::string& hint) {
  if (!path.empty()) return read_table(path);
  // Without this check a command started with no data at a terminal would wait silently for
  // typing.
  if (::isatty(STDIN_FILENO)) throw UsageError(hint);
  return read_table("-");
}

long long whole_number(double value, const std::string& what) {
  if (!std::isfinite(value) || value != std::floor(value)) {
    throw UsageError(what + " must be a whole number");
  }
  // The bound holds for both signs and is tested before the cast; NaN and infinities were already
  // refused above.
  if (std::fabs(value) > 2147483647.0) throw UsageError(what + " is out of range");
  return static_cast<long long>(value);
}

}  // namespace tarvik::cli
