/*
 * Turns a contingency table, typed inline or read from a file, into equally long rows of numbers.
 * The inline text wins when it is not empty; otherwise the file, or standard input, is read. A
 * batch line replaces the inline text and then takes the same path.
 */
#include "table_input.hpp"

#include <algorithm>
#include <sstream>

#include "data.hpp"
#include "report.hpp"

namespace tarvik::cli {

void TableInput::add_data_options(CLI::App* app) {
  app->add_option("--table", table,
                  "The table inline, rows separated by ';' (or '/'), e.g. " + example_);
  app->add_option("FILE", file, "File with the table, one row per line (- for standard input)");
}

// A batch binds its own FILE option to `file`; clearing it keeps read() from taking that path for
// a table.
void TableInput::take_line(const std::string& line) {
  table = line;
  file.clear();
}

std::string TableInput::line_syntax() const {
  return "a table, rows separated by ';' (or '/'), e.g. " + example_;
}

Rows TableInput::read() const {
  Rows rows;
  if (!table.empty()) {
    std::string text = table;
    // One delimiter is left for getline: "3,1/1,3" becomes "3,1;1,3" and gives the rows {3, 1} and
    // {1, 3}.
    std::replace(text.begin(), text.end(), '/', ';');
    std::istringstream in(text);
    for (std::string row; std::getline(in, row, ';');) {
      std::vector<double> counts = parse_numbers(row, "--table");
      // Drops blank pieces, so a trailing ';' adds no row.
      if (!counts.empty()) rows.push_back(std::move(counts));
    }
  } else {
    rows = read_input(file, "give the table with --table or a FILE").rows;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].size() != rows.front().size()) {
      throw UsageError("row " + std::to_string(i + 1) + " has " + std::to_string(rows[i].size()) +
                       " counts where row 1 has " + std::to_string(rows.front().size()));
    }
  }
  return rows;
}

std::vector<double> row_by_row(const Rows& rows) {
  std::vector<double> cells;
  for (const auto& row : rows) cells.insert(cells.end(), row.begin(), row.end());
  return cells;
}

}  // namespace tarvik::cli
