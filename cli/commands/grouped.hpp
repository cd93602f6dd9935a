// Grouped samples for the two-sample and k-sample commands: from an option
// ("1,2,3;4,5") or from a table with a column of values and one of group
// labels.
#pragma once

#include <string>
#include <vector>

#include "data.hpp"

namespace tarvik::cli {

using Groups = std::vector<std::vector<double>>;

// Groups separated by ';', values within a group by ',' or blanks.
Groups parse_groups(const std::string& text, const std::string& what);

// A table of two columns, value and group label: one group per label, in
// the order the labels first appear.
Groups groups_from_table(const Table& table);

// The groups laid out one after another, and their sizes, as the entries
// take them.
std::vector<double> pooled(const Groups& groups);
std::vector<double> group_sizes(const Groups& groups);

}  // namespace tarvik::cli
