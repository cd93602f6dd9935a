/*
 * Holds a command's results as key and value pairs in the order they were added, and prints them
 * as aligned text or as one JSON object. Both forms dispatch on the variant through std::visit, so
 * a new alternative of Value needs a case in as_text and in as_json.
 */
#include "report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace tarvik::cli {

Report& Report::add(std::string key, Value value) {
  // A repeated key is not looked for: text prints both entries, JSON keeps the last value in the
  // first one's place, and find returns the first.
  fields_.emplace_back(std::move(key), std::move(value));
  return *this;
}

const Report::Value* Report::find(const std::string& key) const {
  for (const auto& [name, value] : fields_) {
    // The pointer leads into fields_, so a later add may leave it dangling.
    if (name == key) return &value;
  }
  return nullptr;
}

namespace {

std::string formatted(double value, const char* format) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // "%.12g" needs at most 19 characters (sign, 12 digits, point, "e+308"), so nothing is cut off.
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string format_number(double value) { return formatted(value, "%.12g"); }

std::string format_probability(double value) { return formatted(value, "%.6g"); }

std::string as_text(const Report::Value& value) {
  struct {
    std::string operator()(Absent) const { return ""; }
    std::string operator()(double v) const { return format_number(v); }
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(std::uint64_t v) const { return std::to_string(v); }
    std::string operator()(const std::string& v) const { return v; }
    std::string operator()(Probability p) const { return format_probability(p.value); }
    std::string operator()(Interval i) const {
      return format_probability(i.low) + ' ' + format_probability(i.high);
    }
    std::string operator()(const std::vector<double>& v) const {
      std::string text;
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) text += ' ';
        text += format_number(v[i]);
      }
      return text;
    }
  } visitor;
  return std::visit(visitor, value);
}

nlohmann::ordered_json as_json(const Report::Value& value) {
  struct {
    nlohmann::ordered_json operator()(Absent) const { return nullptr; }
    nlohmann::ordered_json operator()(double v) const {
      return std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(nullptr);
    }
    nlohmann::ordered_json operator()(std::int64_t v) const { return v; }
    nlohmann::ordered_json operator()(std::uint64_t v) const { return v; }
    nlohmann::ordered_json operator()(const std::string& v) const { return v; }
    nlohmann::ordered_json operator()(Probability p) const { return (*this)(p.value); }
    nlohmann::ordered_json operator()(Interval i) const {
      return nlohmann::ordered_json::array({(*this)(i.low), (*this)(i.high)});
    }
    nlohmann::ordered_json operator()(const std::vector<double>& v) const {
      auto array = nlohmann::ordered_json::array();
      for (double x : v) array.push_back((*this)(x));
      return array;
    }
  } visitor;
  return std::visit(visitor, value);
}

void Report::print(std::ostream& out, bool json) const {
  if (json) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : fields_) object[key] = as_json(value);
    // The replace handler writes U+FFFD for bytes that are not valid UTF-8, where the default
    // handler would throw; a file name or label in another encoding still prints.
    out << object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    return;
  }
  std::size_t width = 0;
  // Absent fields count towards the width although the loop below skips them.
  for (const auto& field : fields_) width = std::max(width, field.first.size());
  for (const auto& [key, value] : fields_) {
    if (std::holds_alternative<Absent>(value)) continue;
    std::string label = key;
    std::replace(label.begin(), label.end(), '_', ' ');
    // Swapping underscores for blanks keeps the length, so key.size() also measures the label.
    // With "p_value_interval" (16) as the longest key, "test" is followed by 16 - 4 + 2 = 14
    // blanks.
    out << label << std::string(width - key.size() + 2, ' ') << as_text(value) << '\n';
  }
}

}  // namespace tarvik::cli
