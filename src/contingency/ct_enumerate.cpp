#include "contingency/ct_enumerate.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory_resource>
#include <queue>
#include <utility>
#include <vector>

#include "contingency/limits.hpp"
#include "frame/messages.hpp"
#include "kernel/tolerance.hpp"

namespace tarvik::contingency {
namespace {

struct Entry {
  std::int32_t node = 0;  // within its stage, from 0
  double past = 0;
  double weight = 0;
};

// The pool as numbered entries. Expanding a stage frees its entries, and the
// next stage's partial paths take the lowest free number in the range, so the
// numbers are reproduced by a heap of free numbers; the partial paths of the
// next stage are found by node and past instead of by a scan.
class Pool {
 public:
  explicit Pool(double tolerance) : tolerance_(tolerance) {
    entries_.resize(static_cast<std::size_t>(kCtPoolStart) + 1);
    for (std::int32_t k = 2; k <= kCtPoolStart; ++k) free_.push(k);
    entries_[1] = {0, 0.0, 1.0};
    current_.push_back(1);
  }

  std::int32_t scan_range() const { return range_; }

  // Takes the next entry to expand and frees it: the entries of one stage in
  // number order, then those of the next. False when no partial path is left.
  bool next(std::int32_t& number) {
    if (position_ == current_.size()) {
      current_.clear();
      for (std::int32_t node : used_) {
        auto& pasts = next_stage_[static_cast<std::size_t>(node)];
        for (const auto& [past, entry_number] : pasts) current_.push_back(entry_number);
        pasts.clear();
      }
      used_.clear();
      std::sort(current_.begin(), current_.end());
      position_ = 0;
      ++stage_;
      if (current_.empty()) return false;
    }
    number = current_[position_++];
    free_.push(number);
    return true;
  }

  const Entry& entry(std::int32_t number) const {
    return entries_[static_cast<std::size_t>(number)];
  }
  // The stage of the entries being expanded, from 0.
  std::size_t stage_index() const { return stage_; }

  enum class Kept { merged, new_entry, full };

  // A partial path of the next stage: merged into the first entry of its node
  // whose past is within the tolerance, else given the lowest free entry.
  Kept keep(std::int32_t node, double past, double weight) {
    const double t = tolerance_;
    std::int32_t match = 0;
    const auto n = static_cast<std::size_t>(node);
    while (n >= next_stage_.size()) next_stage_.emplace_back(&tree_nodes_);
    auto& pasts = next_stage_[n];
    for (auto it = pasts.lower_bound(past - 2 * t); it != pasts.end() && it->first <= past + 2 * t;
         ++it) {
      if (std::abs(it->first - past) < t && (match == 0 || it->second < match)) match = it->second;
    }
    if (match != 0) {
      entries_[static_cast<std::size_t>(match)].weight += weight;
      return Kept::merged;
    }
    std::int32_t number = 0;
    if (!free_.empty()) {
      number = free_.top();
      free_.pop();
    } else if (range_ + kCtPoolStep >= kCtPoolLimit) {
      return Kept::full;
    } else {
      number = range_ + 1;
      for (std::int32_t k = range_ + 2; k <= range_ + kCtPoolStep; ++k) free_.push(k);
      range_ += kCtPoolStep;
      entries_.resize(static_cast<std::size_t>(range_) + 1);
    }
    entries_[static_cast<std::size_t>(number)] = {node, past, weight};
    if (pasts.empty()) used_.push_back(node);
    pasts.emplace(past, number);
    return Kept::new_entry;
  }

 private:
  double tolerance_;
  std::int32_t range_ = kCtPoolStart;
  std::vector<Entry> entries_;  // [1 .. range]
  std::priority_queue<std::int32_t, std::vector<std::int32_t>, std::greater<>> free_;
  std::vector<std::int32_t> current_;
  std::size_t position_ = 0;
  std::size_t stage_ = 0;
  // The next stage's entries by node, then by past. The pasts of one node lie
  // at least the tolerance apart, since a path within it of an entry merges.
  std::pmr::unsynchronized_pool_resource tree_nodes_;
  std::vector<std::pmr::map<double, std::int32_t>> next_stage_;
  std::vector<std::int32_t> used_;  // nodes of the next stage with entries
};

}  // namespace

frame::Ending ct_enumerate(const CtNetwork& net, const CtWalk& walk, frame::Budget& budget,
                           CtTails& tails, CtWalkStats* stats) {
  const double f = kernel::statistic_tolerance();
  const double x = walk.observed;
  const double d = walk.centre;
  const std::int32_t h = walk.two_sided;
  CtWalkStats counts;
  Pool pool(f);
  frame::Ending ending;
  bool ok = true;
  for (;;) {
    if (budget.check()) {
      ending = budget.ending();
      ok = false;
      break;
    }
    std::int32_t number = 0;
    if (!pool.next(number)) break;
    ++counts.expansions;
    const Entry from = pool.entry(number);
    const std::size_t column_index = pool.stage_index() + 1;  // the column leaving this stage
    const CtColumn& column = net.columns[column_index - 1];
    const CtStage& stage = net.stages[column_index - 1];
    const CtStage& next = net.stages[column_index];
    const CtArcRange arcs = ct_arcs_from(net, column_index, from.node);
    const std::int32_t v = stage.lo + from.node;
    for (std::int64_t a = arcs.first; a <= arcs.last && ok; ++a) {  // last may be INT32_MAX
      const auto k = static_cast<std::size_t>(a - column.x_lo);
      const auto t = static_cast<std::int32_t>(v + a - next.lo);
      const auto ti = static_cast<std::size_t>(t);
      const double weight = from.weight * column.weight[k];
      const double past = from.past + column.increment[k];
      const double mx = next.longest[ti];
      const double mn = next.shortest[ti];
      const double w = next.weight[ti];
      if (h == 0 && x - f > mx + past) {
        tails.left += weight * w;
      } else if (h == 0 && mn + past > x + f) {
        tails.right += weight * w;
      } else if (h == 1 && (mn + past) - d >= std::abs(x - f - d)) {
        tails.two_sided += weight * w;
      } else if (h == 1 && (mx + past) - d <= -std::abs(x - d + f)) {
        tails.two_sided += weight * w;
      } else if (mx - f <= mn && mn <= mx + f) {
        tails.point += weight * w;
        if (std::abs(mx + past - d) >= std::abs(x - d) - f) tails.two_sided += weight * w;
      } else {
        switch (pool.keep(t, past, weight)) {
          case Pool::Kept::merged:
            ++counts.merged;
            break;
          case Pool::Kept::new_entry:
            ++counts.kept;
            break;
          case Pool::Kept::full:
            ending = frame::Ending::refused(frame::kStatusLimit, "%s",
                                            frame::msg::kMemorySpaceExceeded);
            ok = false;
            break;
        }
      }
    }
    if (!ok) break;
  }
  counts.scan_range = pool.scan_range();
  if (stats) *stats = counts;
  return ending;
}

}  // namespace tarvik::contingency
