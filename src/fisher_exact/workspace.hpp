// The arrays of one attempt, all carved from a single work block counted in
// 4-byte units: an int takes one unit, a double two (starting at an even
// unit). The node-key and past-path stores get what the fixed arrays leave.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tarvik::fexact {

struct Workspace {
  std::span<double> log_fact;            // ln k!, k = 0..N
  std::span<std::int32_t> col_totals;    // c: totals of the longer dimension
  std::span<std::int32_t> row_totals;    // c: totals of the shorter one, then a node's open totals
  std::span<std::int32_t> key_radix;     // c
  std::span<std::int32_t> daughter;      // r: the column being placed
  std::span<std::int32_t> remaining;     // r: row totals left after it
  std::span<std::int32_t> int_scratch;   // max(5K + 2Kc, 7c + 800)
  std::span<double> real_scratch;        // max(c + 401, K)
  std::span<std::int32_t> node_keys;     // 2 x LDKEY
  std::span<std::int32_t> node_chain;    // 2 x LDKEY
  std::span<double> past_len;            // 2 x LDSTP
  // The frequencies of the past paths count paths of equal length, which
  // pass the 32-bit range on ordinary tables (2 x 22 already), so they are
  // doubles: the first half in the block's 2 x LDSTP units, the second in
  // storage of the same size beside the block (bind_second_frequencies).
  std::array<std::span<double>, 2> past_freq;
  std::span<std::int32_t> past_next;     // 2 x LDSTP
  std::span<std::int32_t> past_lower;    // LDSTP
  std::span<std::int32_t> past_higher;   // LDSTP
  std::span<double> bound_long;          // 2 x LDKEY
  std::span<double> bound_short;         // 2 x LDKEY
  std::span<double> bound_chi;           // 2 x LDKEY
  std::span<std::int32_t> bound_keys;    // 2 x LDKEY
  std::int32_t ldkey = 0;
  std::int32_t ldstp = 0;
  std::int32_t rows = 0;     // r = min(NROW, NCOL)
  std::int32_t columns = 0;  // c = max(NROW, NCOL)
  std::int32_t levels = 0;   // K = NROW + NCOL + 1
};

// Carves `units` units at `block` (8-byte aligned, zero-filled) for a table
// of nrow x ncol cells summing to total. Returns false when the arrays do not
// fit, or leave no room for the stores (LDKEY of 0 or below). multiplier is
// the ratio LDSTP / LDKEY. A null block only sizes the partition: the spans
// stay empty, LDKEY and LDSTP are set.
bool partition(void* block, std::int64_t units, std::int32_t nrow, std::int32_t ncol,
               std::int64_t total, std::int32_t multiplier, Workspace& ws);

// The bytes the second half of the frequencies needs beside the block.
inline std::size_t second_frequency_bytes(const Workspace& ws) {
  return static_cast<std::size_t>(ws.ldstp) * sizeof(double);
}

}  // namespace tarvik::fexact
