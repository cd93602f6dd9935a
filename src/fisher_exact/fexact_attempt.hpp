// One attempt of Fisher's exact test with a work block of a given size, and
// the retries over doubled blocks.
#pragma once

#include <cstdint>
#include <span>

#include "fisher_exact/fexact_network.hpp"

namespace tarvik::fexact {

inline constexpr std::int32_t kStoreMultiplier = 30;  // LDSTP / LDKEY
inline constexpr int kMaxAttempts = 20;

// How the network is walked. reference: the stores of fixed size carved from
// the work block, with the chi-square approximation. fast: exact bounds,
// sorted past paths and stores sized by need; the work block is only checked
// to hold the fixed arrays (so its retries are those of "Out of workspace.").
enum class Method { reference, fast };

// The fast walk unless the chi-square approximation may be used (a threshold
// above 0 and a longer dimension of 3 or more: only stages before the last
// two columns approximate).
Method method_for(const Thresholds& thresholds, std::int32_t nrow, std::int32_t ncol);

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

// The same attempt by the fast walk: the same checks in the same order (a
// block of more than 2147483647 units counts as not allocated), the same
// statuses, and status 8 with the working-memory message past the ceiling.
int fast_attempt(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> table,
                 std::int32_t ldtabl, double& observed, double& p_value, std::int64_t units,
                 double* time_budget);

// Attempts with units, 2 units, 4 units, ... while the workspace is too small
// (status 9), at most 20 times. The returned value is the last attempt's.
int fexact_with_retries(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> table,
                        std::int32_t ldtabl, const Thresholds& thresholds, double& observed,
                        double& p_value, std::int64_t units, double* time_budget,
                        Method method = Method::fast);

}  // namespace tarvik::fexact
