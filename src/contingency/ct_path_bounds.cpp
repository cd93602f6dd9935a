#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "contingency/ct_network.hpp"

namespace tarvik::contingency {
namespace {

// The longest and shortest completion of every node of stage i (from 1),
// and whatever `weigh` gathers over its arcs: weigh(node, k, t) for the x at
// k of the column, to node t of the next stage; store(node, arcs) ends a node
// and returns false to stop.
template <class Weigh, class Store>
bool bound_stage(CtNetwork& net, std::size_t i, Weigh&& weigh, Store&& store) {
  CtStage& stage = net.stages[i - 1];
  const CtStage& next = net.stages[i];
  const CtColumn& column = net.columns[i - 1];
  const auto nodes = static_cast<std::size_t>(stage.count);
  stage.longest.assign(nodes, -1e300);
  stage.shortest.assign(nodes, 1e300);
  for (std::size_t j = 0; j < nodes; ++j) {
    const CtArcRange arcs = ct_arcs_from(net, i, static_cast<std::int32_t>(j));
    const std::int32_t v = stage.lo + static_cast<std::int32_t>(j);
    double longest = -1e300;
    double shortest = 1e300;
    for (std::int64_t x = arcs.first; x <= arcs.last; ++x) {  // 64 bits: last may be INT32_MAX
      const auto k = static_cast<std::size_t>(x - column.x_lo);
      const auto t = static_cast<std::size_t>(v + x - next.lo);
      const double high = column.increment[k] + next.longest[t];
      const double low = column.increment[k] + next.shortest[t];
      if (high > longest) longest = high;
      if (low < shortest) shortest = low;
      weigh(j, k, t);
    }
    stage.longest[j] = longest;
    stage.shortest[j] = shortest;
    if (!store(j, arcs)) return false;
  }
  return true;
}

}  // namespace

void ct_path_bounds(CtNetwork& net) {
  for (std::size_t i = net.columns.size(); i >= 1; --i) {
    CtStage& stage = net.stages[i - 1];
    const CtStage& next = net.stages[i];
    const CtColumn& column = net.columns[i - 1];
    stage.weight.assign(static_cast<std::size_t>(stage.count), 0.0);
    double weight = 0;
    bound_stage(
        net, i,
        [&](std::size_t, std::size_t k, std::size_t t) {
          weight = weight + column.weight[k] * next.weight[t];
        },
        [&](std::size_t j, CtArcRange) {
          stage.weight[j] = weight;
          weight = 0;
          return true;
        });
  }
}

bool ct_log_path_bounds(CtNetwork& net, frame::PacedCheck& budget, bool weights) {
  std::vector<std::pair<std::size_t, std::size_t>> arcs_of_node;  // x index, to-node
  if (budget.check()) return false;
  if (!weights) {
    for (std::size_t i = net.columns.size(); i >= 1; --i) {
      const bool done = bound_stage(
          net, i, [](std::size_t, std::size_t, std::size_t) {},
          [&](std::size_t, CtArcRange arcs) {
            budget.count(static_cast<std::uint64_t>(
                std::max<std::int64_t>(0, std::int64_t{arcs.last} - arcs.first + 1)));
            return !budget.check();
          });
      if (!done) return false;
    }
    return true;
  }
  for (std::size_t i = net.columns.size(); i >= 1; --i) {
    CtStage& stage = net.stages[i - 1];
    const CtStage& next = net.stages[i];
    const CtColumn& column = net.columns[i - 1];
    stage.weight.assign(static_cast<std::size_t>(stage.count), 0.0);
    stage.scale.assign(static_cast<std::size_t>(stage.count), 0.0);
    // sum C(c_i, x) W(t), the node's scale the whole number nearest the
    // largest term's log: differences of scales are exact, every exponent
    // small.
    const bool done = bound_stage(
        net, i, [&](std::size_t, std::size_t k, std::size_t t) { arcs_of_node.emplace_back(k, t); },
        [&](std::size_t j, CtArcRange) {
          double top = -std::numeric_limits<double>::infinity();
          for (auto [k, t] : arcs_of_node) top = std::max(top, column.log_weight[k] + next.scale[t]);
          const double scale = std::round(top);
          double sum = 0;
          for (auto [k, t] : arcs_of_node) {
            sum += std::exp(column.log_weight[k] + (next.scale[t] - scale)) * next.weight[t];
          }
          stage.weight[j] = sum;
          stage.scale[j] = scale;
          budget.count(arcs_of_node.size());
          arcs_of_node.clear();
          return !budget.check();
        });
    if (!done) return false;
  }
  return true;
}

}  // namespace tarvik::contingency
