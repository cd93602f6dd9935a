// Reading numbers from options, files and standard input.
#pragma once

#include <string>
#include <vector>

namespace tarvik::cli {

// Numbers separated by commas, semicolons or white space: "1, 2 3;4".
// Throws UsageError naming the first field that is not a number.
std::vector<double> parse_numbers(const std::string& text, const std::string& what);

// A rectangular block of numbers: one record per line, fields separated by
// commas, semicolons, tabs or blanks; blank lines and lines starting with '#'
// are skipped, and a first line that is not all numbers is the header.
struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<double>> rows;

  std::size_t columns() const { return rows.empty() ? header.size() : rows.front().size(); }
  std::vector<double> column(std::size_t j) const;
  // All numbers, row after row.
  std::vector<double> flat() const;
};

// Reads a table from a file, or from standard input when path is "-".
Table read_table(const std::string& path);

// The table a command works on: the FILE argument if given, else standard
// input when it is not a terminal; throws UsageError with `hint` otherwise.
Table read_input(const std::string& path, const std::string& hint);

// A whole number from a double option, refusing fractions and values beyond
// what the library's counts hold.
long long whole_number(double value, const std::string& what);

}  // namespace tarvik::cli
