/*
 * Turns text or a two-column table into groups of values for the tests that compare samples. A
 * batch line or the options fill the input structs first, and their read methods then parse that
 * text or, without it, load the file and split its rows by label. Both paths end in the same
 * Groups form, which pooled and sizes_of flatten for the native calls. Labels exist only on the
 * table path, so a caller's label vector is left untouched when the groups come from text.
 */
#include "grouped.hpp"

#include <algorithm>

#include "report.hpp"

namespace tarvik::cli {

// Splits by hand so that empty groups survive: "1,2;;3" gives three groups, "1,2;" gives two, and
// an empty text gives one empty group.
Groups parse_groups(const std::string& text, const std::string& what) {
  Groups groups;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(';', start);
    // For the last group end is npos, and substr cuts the oversized length back to the end of the
    // text.
    groups.push_back(parse_numbers(text.substr(start, end - start),
                                   what + ", group " + std::to_string(groups.size() + 1)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return groups;
}

// The sorted distinct labels serve as the index of the groups. The rows (5,2), (7,1), (6,2) give
// labels 1,2 and groups {7} and {5,6}; within a group the values keep the order of the rows.
Groups groups_from_table(const Table& table, std::vector<double>* labels_out) {
  if (table.columns() != 2) {
    throw UsageError("expected two columns, the values and their group labels");
  }
  std::vector<double> labels;
  for (const auto& row : table.rows) labels.push_back(row[1]);
  std::sort(labels.begin(), labels.end());
  labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
  Groups groups(labels.size());
  for (const auto& row : table.rows) {
    const auto g = std::lower_bound(labels.begin(), labels.end(), row[1]) - labels.begin();
    if (g == static_cast<std::ptrdiff_t>(labels.size()) || labels[g] != row[1]) {
      throw UsageError("a group label is not a number: " + format_number(row[1]));
    }
    groups[static_cast<std::size_t>(g)].push_back(row[0]);
  }
  if (labels_out) *labels_out = labels;
  return groups;
}

// The values carry no group borders, so the result is usable only together with sizes_of on the
// same groups: {1,2},{3} becomes 1 2 3 with sizes 2 1.
std::vector<double> pooled(const Groups& groups) {
  std::vector<double> all;
  for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
  return all;
}

std::vector<std::size_t> sizes_of(const Groups& groups) {
  std::vector<std::size_t> sizes;
  for (const auto& g : groups) sizes.push_back(g.size());
  return sizes;
}

void GroupedInput::add_data_options(CLI::App* app) {
  app->add_option("--groups", groups, "The groups' values, groups separated by ';': \"1,2,3;4,5\"");
  app->add_option("FILE", file,
                  "Table of two columns, value and group label (groups in ascending order of "
                  "their labels)");
}

void GroupedInput::take_line(const std::string& line) {
  groups = line;
  file.clear();
}

std::string GroupedInput::line_syntax() const {
  return "the groups' values, groups separated by ';', e.g. 1,2,3;4,5";
}

Groups GroupedInput::read(std::vector<double>* labels) const {
  if (!groups.empty()) return parse_groups(groups, "--groups");
  return groups_from_table(read_input(file, "give --groups or a FILE of value,group records"),
                           labels);
}

void TwoSampleInput::add_data_options(CLI::App* app) {
  app->add_option("--first,--x", first, "The first sample, e.g. 1.2,3.4,2.2");
  app->add_option("--second,--y", second, "The second sample");
  app->add_option("FILE", file,
                  "Table of two columns, value and sample label (the smaller label is the first "
                  "sample, e.g. 1 and 2)");
}

void TwoSampleInput::take_line(const std::string& line) {
  const std::size_t split = line.find(';');
  // Exactly one ';' is required; a second one would mean a third sample.
  if (split == std::string::npos || line.find(';', split + 1) != std::string::npos) {
    throw UsageError("a line holds two samples separated by ';', e.g. 1.2,3.4;5.1,4.8");
  }
  first = line.substr(0, split);
  second = line.substr(split + 1);
  // Tells read that the samples were given even if they are empty. Without it the line ";" would
  // look like missing options and send read to the file.
  from_line = true;
  file.clear();
}

std::string TwoSampleInput::line_syntax() const {
  return "the two samples separated by ';', e.g. 1.2,3.4;5.1,4.8";
}

void TwoSampleInput::read(std::vector<double>& x, std::vector<double>& y) const {
  if (from_line || !first.empty() || !second.empty()) {
    // On the command line an empty sample means that its option was left out, so one without the
    // other is an error; a batch line may leave either side empty.
    if (!from_line && (first.empty() || second.empty())) {
      throw UsageError("give both --first and --second");
    }
    x = parse_numbers(first, "--first");
    y = parse_numbers(second, "--second");
    return;
  }
  const Groups samples =
      groups_from_table(read_input(file, "give --first and --second samples or a FILE"));
  // The number of samples is the number of distinct labels in the second column, so a table with
  // one label or with three is turned down.
  if (samples.size() != 2) {
    throw UsageError("expected two samples, found " + std::to_string(samples.size()));
  }
  x = samples[0];
  y = samples[1];
}

}  // namespace tarvik::cli
