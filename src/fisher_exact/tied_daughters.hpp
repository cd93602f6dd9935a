// The daughters of a node, rows of equal open total taken as one: among rows
// that hold the same total, the counts placed are listed once in descending
// order, with the number of orderings they stand for. Each stands for
// daughters that leave the same open totals through arcs of the same length.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvik::fexact {

class TiedDaughters {
 public:
  // open: the node's open totals, ascending; n: the column to place. False
  // when the totals cannot hold n.
  bool first(std::span<const std::int32_t> open, std::int32_t n);
  bool next();

  std::span<const std::int32_t> column() const { return d_; }
  // The number of daughters this one stands for.
  double multiplicity() const;

 private:
  void descend(std::size_t from);

  std::span<const std::int32_t> e_;
  std::vector<std::int32_t> d_, rest_, low_;
  std::vector<std::int32_t> group_end_;    // one past the last row of equal total
  std::vector<std::int64_t> after_group_;  // sum of the totals after the row's group
  bool tied_ = false;                      // some group of two or more rows holds more than 0
};

}  // namespace tarvik::fexact
