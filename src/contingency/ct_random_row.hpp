// Random 2 x c tables with fixed margins, for the Monte Carlo version of the
// exact 2 x c test: the first row's counts drawn column by column, each
// hypergeometric given the row-1 observations still to place.
#pragma once

#include <cstdint>
#include <span>

#include "frame/budget.hpp"
#include "kernel/generators.hpp"

namespace tarvik::contingency {

// The statistic of a table whose first row is `x`: the column terms of the
// network (ct_arc_increment), summed in column order.
double ct_statistic(std::span<const double> coefficients, std::span<const std::int32_t> totals,
                    std::span<const std::int64_t> x, std::int32_t statistic);

// x ~ the successes among `draws` drawn without replacement from
// `successes` and `failures`, by inversion searched out from the mode. Each
// step of the search ticks the budget; once it stops, the mode is returned.
std::int64_t ct_hypergeometric_draw(kernel::Generators& g, std::int64_t successes,
                                    std::int64_t failures, std::int64_t draws,
                                    frame::Budget& budget);

class CtRandomRow {
 public:
  // The margins must admit a table (0 <= b <= N); the spans must outlive it.
  CtRandomRow(std::span<const double> coefficients, std::int32_t b,
              std::span<const std::int32_t> column_totals, std::int32_t statistic);

  // The statistic of one random table (meaningless once the budget stopped).
  double draw(kernel::Generators& g, frame::Budget& budget);

 private:
  std::span<const double> coefficients_;
  std::int32_t b_;
  std::span<const std::int32_t> totals_;
  std::int32_t statistic_;
  std::int64_t n_ = 0;
};

}  // namespace tarvik::contingency
