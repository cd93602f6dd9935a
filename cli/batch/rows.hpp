// The rows of a batch run: a tab-separated header and rows whose fields read
// as the command's text output shows them, or JSON Lines at full precision.
// A row is its line's number and a tail that holds everything else, so that
// a line equal to an earlier one can take that one's tail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report.hpp"

namespace tarvik::cli::batch {

class RowFormat {
 public:
  RowFormat(std::vector<std::string> fields, bool json) : fields_(std::move(fields)), json_(json) {}

  // The header line, empty for JSON Lines.
  std::string header() const;

  // The row of a line without its number; a failed line has no report.
  // Throws std::logic_error for a result field the header lacks.
  std::string tail(int status, const std::string& message, const Report* report) const;
  // Appends the whole row of line `line`, ending in a newline.
  void append_row(std::string& out, std::uint64_t line, const std::string& tail) const;

 private:
  std::vector<std::string> fields_;
  bool json_;
};

}  // namespace tarvik::cli::batch
