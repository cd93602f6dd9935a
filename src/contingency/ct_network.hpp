// The network of the exact 2 x c test. Stage s (s = 1 .. c + 1) holds the
// possible running counts u of row-1 observations in the first s - 1 columns,
// a contiguous range lo .. lo + count - 1; an arc of column i from value v of
// stage i to value u of stage i + 1 stands for x = u - v observations of row 1
// in column i (0 <= x <= c_i). A path from stage 1 (u = 0) to stage c + 1
// (u = b) is one table.
//
// An arc's statistic term and weight C(c_i, x) depend only on its column and
// x, so a column keeps them once per x, and the arcs of a node are the x of a
// range: storage grows with the nodes and the x values, not with the arcs.
//
// The weights come in two footings. The reference network keeps them as
// doubles, as the pool walk needs them; C(N, b) past the range of a double is
// then an error. The log network keeps ln C(c_i, x) and each node's total
// remaining weight as a mantissa and a whole-number power of e, so any table
// it can store has finite weights.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "contingency/refusal.hpp"
#include "frame/budget.hpp"

namespace tarvik::contingency {

inline constexpr std::int32_t kCtChiSquare = 1;
inline constexpr std::int32_t kCtLinear = 2;

struct CtStage {
  std::int32_t lo = 0;     // value of the stage's first node
  std::int32_t count = 0;  // number of nodes
  // Per node, over its completions to the last stage: the largest and the
  // smallest remaining statistic and the total remaining weight.
  std::vector<double> longest, shortest, weight;
  // The log network: the total remaining weight is weight * e^scale, scale a
  // whole number, so that a product of weights is a product of mantissas
  // near 1 and an exact sum of scales.
  std::vector<double> scale;
};

struct CtColumn {
  std::int32_t total = 0;  // c_i
  std::int32_t x_lo = 0;   // the row-1 counts that arcs of this column carry
  std::int32_t x_hi = -1;
  std::int64_t arcs = 0;
  std::vector<double> increment;  // statistic term, by x - x_lo
  std::vector<double> weight;     // C(c_i, x), by x - x_lo
  std::vector<double> log_weight; // the log network: ln C(c_i, x), by x - x_lo
};

struct CtNetwork {
  std::vector<CtStage> stages;    // stage s at [s - 1]
  std::vector<CtColumn> columns;  // column i at [i - 1]
};

// The arcs of column i (from 1) leaving node `node` (from 0) of stage i: the x
// values first .. last (empty when last < first), in the order of their
// to-nodes.
struct CtArcRange {
  std::int32_t first;
  std::int32_t last;
};
CtArcRange ct_arcs_from(const CtNetwork& net, std::size_t column, std::int32_t node);

// Builds the network of a table with row-1 total b and these column totals,
// for statistic kCtChiSquare (coefficients: c expected counts of row 1, then c
// of row 2) or kCtLinear (c column scores). The margins must admit a table
// (0 <= b <= sum of the column totals, totals non-negative). Refuses a stage
// of kCtNodeLimit nodes or more, a column of kCtArcLimit - 1 arcs or more
// (status 8), an arc whose statistic is not finite (status 1).
Check ct_build_network(std::span<const double> coefficients, std::int32_t b,
                      std::span<const std::int32_t> column_totals, std::int32_t statistic,
                      CtNetwork& net);

// Fills the longest, shortest and total remaining weight of every node, from
// the last column back to the first. The weight of stage 1's node is then the
// total weight of all tables, C(N, b).
void ct_path_bounds(CtNetwork& net);

// The statistic term of x observations of row 1 in column i (from 0).
double ct_arc_increment(std::span<const double> coefficients, std::size_t i, std::size_t columns,
                        std::int32_t total, std::int32_t x, std::int32_t statistic);

// Bytes the log network of these margins takes, without building it (the
// margins must admit a table).
std::uint64_t ct_log_network_bytes(std::int32_t b, std::span<const std::int32_t> column_totals);

// The network without the node and arc limits, with log weights unless
// log_weights is false (the saddle-point walk forms its own). Returns 0, or
// the 1-based column of a statistic term that is not finite (its row-1
// count in *bad_x).
std::int32_t ct_build_log_network(std::span<const double> coefficients, std::int32_t b,
                                  std::span<const std::int32_t> column_totals,
                                  std::int32_t statistic, CtNetwork& net, std::int32_t* bad_x,
                                  bool log_weights = true);

// The longest and shortest remaining statistic and the total remaining
// weight (mantissa and scale) of every node of a log network; without the
// weights when `weights` is false. Arcs are many on wide margins, so it
// answers to the budget: false when it stopped.
bool ct_log_path_bounds(CtNetwork& net, frame::PacedCheck& budget, bool weights = true);

}  // namespace tarvik::contingency
