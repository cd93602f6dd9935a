// One attempt of Fisher's exact test with a work block of a given size, and
// the retries over doubled blocks. Nothing here prints or sets a status: an
// attempt ends in a frame::Ending, which the entry turns into the family's
// status and its printed text.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "fisher_exact/problem.hpp"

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

struct Attempt {
  frame::Ending ending;
  int returned = 0;  // the entry's return value: 1 when a check before the network stopped it
  bool ran = false;  // the network ran: observed and p_value are what it left
  double observed = 0, p_value = 0;
};

// The table holds the nrow x ncol counts column by column (cell (i, j) at
// i + j x nrow); ldtabl is the caller's leading dimension, which must not be
// less than nrow. Allocates `units` (rounded down to an even count) 4-byte
// units, checks the table, partitions the block and runs the network. The
// budget runs over every attempt of a call.
Attempt fexact_attempt(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> table,
                       std::int32_t ldtabl, const Thresholds& thresholds, std::int64_t units,
                       frame::Budget& budget, std::int32_t multiplier = kStoreMultiplier);

// The same attempt by the fast walk: the same checks in the same order (a
// block of more than 2147483647 units counts as not allocated), the same
// endings, and the memory ceiling past the budget's.
Attempt fast_attempt(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> table,
                     std::int32_t ldtabl, std::int64_t units, frame::Budget& budget);

// Called with the ending of every attempt that failed, as it fails.
using FailureReport = std::function<void(const frame::Ending&)>;

// Attempts with units, 2 units, 4 units, ... while the workspace is too small
// (refused with status 9), at most 20 times; the workspace ending is then
// "Insufficient workspace to solve Fisher Exact.". The returned ending and
// value are the last attempt's; observed and p_value are those of the last
// attempt that ran the network.
Attempt fexact_with_retries(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> table,
                            std::int32_t ldtabl, const Thresholds& thresholds, std::int64_t units,
                            frame::Budget& budget, Method method, const FailureReport& failed);

}  // namespace tarvik::fexact
