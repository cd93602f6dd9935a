// One attempt of Fisher's exact test with a work block of a given size, and
// the retries over doubled blocks.
#pragma once

#include <cstdint>
#include <span>

#include "fisher_exact/fexact_network.hpp"

namespace tarvik::fexact {

inline constexpr std::int32_t kStoreMultiplier = 30;  // LDSTP / LDKEY
inline constexpr int kMaxAttempts = 20;

// The table holds the nrow x ncol counts column by column (cell (i, j) at
// i + j x nrow); ldtabl is the caller's leading dimension, which must not be
// less than nrow. Allocates `units` (rounded down to an
// even count) 4-byte units, checks the table, partitions the block and runs
// the network. Returns 1 when a check stopped it (status set and printed),
// 0 once the network ran, whatever it reported.
int fexact_attempt(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> table,
                   std::int32_t ldtabl, const Thresholds& thresholds, double& observed,
                   double& p_value, std::int64_t units, double* time_budget,
                   std::int32_t multiplier = kStoreMultiplier);

// Attempts with units, 2 units, 4 units, ... while the workspace is too small
// (status 9), at most 20 times. The returned value is the last attempt's.
int fexact_with_retries(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> table,
                        std::int32_t ldtabl, const Thresholds& thresholds, double& observed,
                        double& p_value, std::int64_t units, double* time_budget);

}  // namespace tarvik::fexact
