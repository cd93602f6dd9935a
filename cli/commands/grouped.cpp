#include "grouped.hpp"

#include "report.hpp"

namespace tarvik::cli {

Groups parse_groups(const std::string& text, const std::string& what) {
  Groups groups;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(';', start);
    groups.push_back(parse_numbers(text.substr(start, end - start), what));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return groups;
}

Groups groups_from_table(const Table& table) {
  if (table.columns() != 2) {
    throw UsageError("expected two columns, the values and their group labels");
  }
  Groups groups;
  std::vector<double> labels;
  for (const auto& row : table.rows) {
    std::size_t g = 0;
    while (g < labels.size() && labels[g] != row[1]) ++g;
    if (g == labels.size()) {
      labels.push_back(row[1]);
      groups.emplace_back();
    }
    groups[g].push_back(row[0]);
  }
  return groups;
}

std::vector<double> pooled(const Groups& groups) {
  std::vector<double> all;
  for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
  return all;
}

std::vector<double> group_sizes(const Groups& groups) {
  std::vector<double> sizes;
  for (const auto& g : groups) sizes.push_back(static_cast<double>(g.size()));
  return sizes;
}

}  // namespace tarvik::cli
