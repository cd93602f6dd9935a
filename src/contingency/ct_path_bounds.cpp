#include "contingency/ct_network.hpp"

namespace tarvik::contingency {

void ct_path_bounds(CtNetwork& net) {
  for (std::size_t i = net.columns.size(); i >= 1; --i) {
    CtStage& stage = net.stages[i - 1];
    const CtStage& next = net.stages[i];
    const CtColumn& column = net.columns[i - 1];
    const auto nodes = static_cast<std::size_t>(stage.count);
    stage.longest.assign(nodes, -1e300);
    stage.shortest.assign(nodes, 1e300);
    stage.weight.assign(nodes, 0.0);
    for (std::size_t j = 0; j < nodes; ++j) {
      const CtArcRange arcs = ct_arcs_from(net, i, static_cast<std::int32_t>(j));
      const std::int32_t v = stage.lo + static_cast<std::int32_t>(j);
      double longest = -1e300;
      double shortest = 1e300;
      double weight = 0;
      for (std::int32_t x = arcs.first; x <= arcs.last; ++x) {
        const auto k = static_cast<std::size_t>(x - column.x_lo);
        const auto t = static_cast<std::size_t>(v + x - next.lo);
        const double high = column.increment[k] + next.longest[t];
        const double low = column.increment[k] + next.shortest[t];
        if (high > longest) longest = high;
        if (low < shortest) shortest = low;
        weight = weight + column.weight[k] * next.weight[t];
      }
      stage.longest[j] = longest;
      stage.shortest[j] = shortest;
      stage.weight[j] = weight;
    }
  }
}

}  // namespace tarvik::contingency
