// Grouped samples for the two-sample and k-sample commands: from options
// ("1,2,3;4,5") or from a table with a column of values and one of group
// labels. Groups from a table come in ascending order of their labels, so
// the order of the rows does not matter.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "data.hpp"
#include "host.hpp"

namespace tarvik::cli {

using Groups = std::vector<std::vector<double>>;

// Groups separated by ';', values within a group by ',' or blanks; an empty
// group is allowed ("1,2;;3").
Groups parse_groups(const std::string& text, const std::string& what);

// A table of two columns, value and group label: one group per label, in
// ascending order of the labels, which go to `labels` when asked for.
Groups groups_from_table(const Table& table, std::vector<double>* labels = nullptr);

// The groups laid out one after another, and their sizes, as the native
// calls take them.
std::vector<double> pooled(const Groups& groups);
std::vector<std::size_t> sizes_of(const Groups& groups);

// k groups from --groups or a FILE of value,group records; a batch line is
// written as --groups.
struct GroupedInput : DataInput {
  std::string groups;

  void add_data_options(CLI::App* app) override;
  void take_line(const std::string& line) override;
  std::string line_syntax() const override;
  Groups read(std::vector<double>* labels = nullptr) const;
};

// Two samples from --first and --second or a FILE of value,sample records
// (the smaller label is the first sample); a batch line holds the two samples
// as two groups, "1.2,3.4;5.1,4.8".
struct TwoSampleInput : DataInput {
  std::string first, second;
  bool from_line = false;  // a batch line, whose samples may be empty

  void add_data_options(CLI::App* app) override;
  void take_line(const std::string& line) override;
  std::string line_syntax() const override;
  void read(std::vector<double>& x, std::vector<double>& y) const;
};

}  // namespace tarvik::cli
