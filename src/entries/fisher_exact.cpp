// The entry of Fisher's exact test by the network algorithm. The family's
// texts are printed here, and only here: each failed attempt's as it fails.
#include <array>
#include <cstdint>
#include <cstdio>

#include "entries/ending_status.hpp"
#include "fisher_exact/fexact_attempt.hpp"
#include "frame/budget.hpp"
#include "frame/call.hpp"
#include "frame/counts.hpp"
#include "frame/messages.hpp"
#include "tarvik.h"

using namespace tarvik;

namespace {

// The status an ending leaves in the library status, in the family's texts.
void set_status_of(const frame::Ending& ending, const frame::Budget& budget) {
  if (ending.complete()) {
    frame::clear_status();
    return;
  }
  entries::set_status_of(ending, static_cast<unsigned long long>(ending.needed_bytes >> 20),
                         static_cast<unsigned long long>(budget.memory_ceiling() >> 20));
}

void print_status() {
  std::printf(frame::msg::kFexactPrintFormat, frame::status_message());
  std::fflush(stdout);
}

}  // namespace

int fexact(const double* nrow, const double* ncol, const double* table, const double* ldtabl,
           const double* expected, const double* percent, const double* minimum, double* observed,
           double* p_value, const double* workspace, double* time_budget, const double* reserved,
           double* status, char* message) {
  (void)reserved;
  frame::Call call(status, message);
  return frame::guarded(call, [&]() -> int {
    const std::int32_t rows = frame::read_count(nrow);
    const std::int32_t cols = frame::read_count(ncol);
    const std::int32_t lead = frame::read_count(ldtabl);
    const std::int32_t units = frame::read_count(workspace);
    if (rows < 0) return call.refuse_negative("rows", rows);
    if (cols < 0) return call.refuse_negative("columns", cols);
    if (units < 0) return call.refuse_negative("workspace units", units);
    const std::int64_t cells = std::int64_t{rows} * cols;
    if (cells > frame::kElementLimit) {
      return call.refuse(frame::kStatusLimit, frame::msg::kCellsExceedWide, static_cast<long long>(cells),
                         frame::kElementLimit);
    }
    // Compact copy, column by column, read with the caller's leading
    // dimension. One below the row count is refused by the attempt before the
    // table is used, and the caller's array may then be shorter than
    // NROW x NCOL: nothing is read.
    std::array<std::int32_t, frame::kElementLimit> counts{};
    if (lead >= rows && cells > 0) {  // no cells: 2^31 - 1 empty columns are no work
      for (std::int64_t j = 0; j < cols; ++j) {
        for (std::int64_t i = 0; i < rows; ++i) {
          counts[static_cast<std::size_t>(i + j * rows)] = frame::to_count(table[i + j * lead]);
        }
      }
    }
    frame::Budget budget(time_budget);
    budget.start();
    const fexact::Thresholds thresholds{*expected, *percent, *minimum};
    const fexact::Attempt outcome = fexact::fexact_with_retries(
        rows, cols, std::span<const std::int32_t>(counts.data(), static_cast<std::size_t>(cells)), lead,
        thresholds, 2 * (std::int64_t{units} / 2), budget, fexact::method_for(thresholds, rows, cols),
        [&](const frame::Ending& failed) {
          set_status_of(failed, budget);
          print_status();
        });
    if (outcome.ran) {
      *observed = outcome.observed;
      *p_value = outcome.p_value;
    }
    set_status_of(outcome.ending, budget);
    call.copy_out(true);
    return outcome.returned;
  });
}
