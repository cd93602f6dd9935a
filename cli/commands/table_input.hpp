// A contingency table of counts for the table commands: given inline
// ("3,1;1,3": rows separated by ';' or '/', counts by ',' or blanks) or read
// from a FILE (one row per line).
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace tarvik::cli {

using Rows = std::vector<std::vector<double>>;

struct TableInput {
  std::string table;
  std::string file;

  void add_to(CLI::App* app, const std::string& example);

  // The rows, all of one length, every count a whole number.
  Rows read() const;
};

std::vector<double> row_totals(const Rows& rows);
std::vector<double> column_totals(const Rows& rows);

}  // namespace tarvik::cli
