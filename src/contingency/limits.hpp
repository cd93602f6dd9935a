// The size limits of the contingency entries. Hosts meet them in messages, so
// they stay as they are even where the storage is sized by the input.
#pragma once

#include <cstdint>

namespace tarvik::contingency {

// fisher_mc: cells of the table and observations in it.
inline constexpr std::int32_t kFisherCellLimit = 1000;
inline constexpr std::int32_t kFisherElementLimit = 5000;

// exact_ct: columns and row totals it accepts. The reference network and its
// pool walk (the oracle of the stage walk, which is bounded by the working
// memory alone) keep their stores: nodes of a stage and arcs of a column (a
// stage of kCtNodeLimit nodes and the (kCtArcLimit - 1)-th arc of a column
// are refused); the pool of partial paths, searched over a range that starts
// at kCtPoolStart entries and grows by kCtPoolStep up to kCtPoolLimit - 1.
inline constexpr std::int32_t kCtSizeLimit = 1000;
inline constexpr std::int32_t kCtNodeLimit = 1000;
inline constexpr std::int32_t kCtArcLimit = 100000;
inline constexpr std::int32_t kCtPoolLimit = 100000;
inline constexpr std::int32_t kCtPoolStart = 499;
inline constexpr std::int32_t kCtPoolStep = 500;

}  // namespace tarvik::contingency
