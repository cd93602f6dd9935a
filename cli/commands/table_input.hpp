// A contingency table of counts for the table commands: given inline
// ("3,1;1,3": rows separated by ';' or '/', counts by ',' or blanks) or read
// from a FILE (one row per line).
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "host.hpp"

namespace tarvik::cli {

using Rows = std::vector<std::vector<double>>;

class TableInput : public DataInput {
 public:
  // `example` shows the inline syntax in the help.
  explicit TableInput(std::string example) : example_(std::move(example)) {}

  void add_data_options(CLI::App* app) override;
  void take_line(const std::string& line) override;
  std::string line_syntax() const override;

  // The rows, all of one length (none for a table without numbers); the
  // counts are the library's to check.
  Rows read() const;

  std::string table;

 private:
  std::string example_;
};

// The cells row after row, as the native calls take a table.
std::vector<double> row_by_row(const Rows& rows);

}  // namespace tarvik::cli
