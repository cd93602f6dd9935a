/*
 * Forms the text of a batch run's rows, as tab-separated cells or as one JSON object per line. A
 * tail is made without its line's number, in a worker or, for a line that lost its worker, in the
 * runner; append_row puts the number in front once the row's turn comes. Tab-separated cells
 * follow the field list, not the report's order, so they stay under their headings.
 */
#include "rows.hpp"

#include <algorithm>
#include <stdexcept>

namespace tarvik::cli::batch {
namespace {

// A cell holds no tab or line break, whatever the line or message held.
std::string cell(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return text;
}

}  // namespace

std::string RowFormat::header() const {
  if (json_) return "";
  std::string text = "line\tstatus\tmessage";
  for (const std::string& key : fields_) text += '\t' + key;
  return text + '\n';
}

std::string RowFormat::tail(int status, const std::string& message, const Report* report) const {
  if (report) {
    for (const auto& field : report->fields()) {
      // Checked for JSON too, though it has no header.
      if (std::find(fields_.begin(), fields_.end(), field.first) == fields_.end()) {
        throw std::logic_error("the result field '" + field.first + "' is not in the header");
      }
    }
  }
  if (json_) {
    nlohmann::ordered_json object = {{"status", status}, {"message", message}};
    if (report) {
      for (const auto& [key, value] : report->fields()) object[key] = as_json(value);
    }
    // Bytes that are not UTF-8 would make dump throw; this handler writes U+FFFD instead.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
  }
  std::string text = std::to_string(status) + '\t' + cell(message);
  for (const std::string& key : fields_) {
    text += '\t';
    // A failed line or an absent field leaves its cell empty, so the column count holds.
    if (const Report::Value* value = report ? report->find(key) : nullptr) {
      text += cell(as_text(*value));
    }
  }
  return text + '\n';
}

void RowFormat::append_row(std::string& out, std::uint64_t line, const std::string& tail) const {
  // The tail's object opens with its status: the line goes first.
  if (json_) {
    out += "{\"line\":";
    out += std::to_string(line);
    out += ',';
    out.append(tail, 1);
  } else {
    out += std::to_string(line);
    out += '\t';
    out += tail;
  }
}

}  // namespace tarvik::cli::batch
