// The network algorithm: the probability of the observed table and the
// p-value of Fisher's exact test, stage by stage over the columns.
#pragma once

#include <cstdint>
#include <span>

#include "fisher_exact/workspace.hpp"

namespace tarvik::fexact {

struct Thresholds {
  double expected = 0;    // a cell is large when its expected count reaches this; <= 0: exact
  double percent = 0;     // share of large cells, in percent, that a sub-table needs
  double minimum = 0;     // the smallest expected count must exceed this
};

// The table has nrow x ncol counts, cell (i, j) at i + j x ldtabl, already
// checked (no negative count, total N >= 1); ws is partitioned for it. The
// outcome travels through the library status; failures are printed. The
// observed probability and the p-value are written as far as the run got.
void fexact_network(double* time_budget, std::int32_t nrow, std::int32_t ncol,
                    std::span<const std::int32_t> table, std::int32_t ldtabl,
                    const Thresholds& thresholds, double& observed, double& p_value, Workspace& ws);

}  // namespace tarvik::fexact
