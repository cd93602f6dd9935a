#include "fisher_exact/fexact_attempt.hpp"

#include <cstdlib>
#include <limits>

#include "fisher_exact/error_report.hpp"
#include "fisher_exact/workspace.hpp"
#include "frame/call.hpp"
#include "frame/messages.hpp"

namespace tarvik::fexact {

namespace {

// A zero-filled block of 4-byte units (at most the largest 32-bit count),
// released on every way out.
class Block {
 public:
  explicit Block(std::int64_t units) {
    if (units < 0 || units > std::numeric_limits<std::int32_t>::max()) return;
    allocated_ = true;
    if (units == 0) return;  // a block of no units holds nothing
    data_ = std::calloc(static_cast<std::size_t>(units / 2), 8);
    allocated_ = data_ != nullptr;
  }
  ~Block() { std::free(data_); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  bool allocated() const { return allocated_; }
  void* data() const { return data_; }

 private:
  void* data_ = nullptr;
  bool allocated_ = false;
};

}  // namespace

int fexact_attempt(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> table,
                   std::int32_t ldtabl, const Thresholds& thresholds, double& observed,
                   double& p_value, std::int64_t units, double* time_budget,
                   std::int32_t multiplier) {
  units = 2 * (units / 2);
  const Block block(units);
  if (!block.allocated()) {
    fail(frame::kStatusLimit, frame::msg::kFexactMemory);
    return 1;
  }
  if (nrow > ldtabl) {
    fail(frame::kStatusLimit, frame::msg::kFexactLdtabl);
    return 1;
  }
  std::int64_t total = 0;
  for (std::int32_t i = 0; i < nrow; ++i) {
    for (std::int32_t j = 0; j < ncol; ++j) {
      const std::int32_t count =
          table[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(nrow)];
      if (count < 0) {
        fail(frame::kStatusInvalid, frame::msg::kFexactNegative);
        return 1;
      }
      total += count;
    }
  }
  if (total == 0) {
    fail(frame::kStatusInvalid, frame::msg::kFexactAllZero);
    return 1;
  }
  // ln k! up to the total must fit a block of 32-bit size, and every total
  // the network forms must fit 32 bits.
  if (total > frame::msg::kFexactTotalLimit) {
    frame::set_status(frame::kStatusLimit, frame::msg::kFexactTotalExceeds, static_cast<long long>(total),
                      frame::msg::kFexactTotalLimit);
    print_status();
    return 1;
  }
  Workspace ws;
  if (!partition(block.data(), units, nrow, ncol, total, multiplier, ws)) {
    fail(frame::kStatusWorkspace, frame::msg::kFexactOutOfWorkspace);
    return 1;
  }
  // The second half of the past-path frequencies, which the block's units
  // cannot hold as doubles.
  const Block second(static_cast<std::int64_t>(second_frequency_bytes(ws) / 4));
  if (!second.allocated()) {
    fail(frame::kStatusLimit, frame::msg::kFexactMemory);
    return 1;
  }
  ws.past_freq[1] = {static_cast<double*>(second.data()), static_cast<std::size_t>(ws.ldstp)};
  fexact_network(time_budget, nrow, ncol, table, nrow, thresholds, observed, p_value, ws);
  return 0;
}

int fexact_with_retries(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> table,
                        std::int32_t ldtabl, const Thresholds& thresholds, double& observed,
                        double& p_value, std::int64_t units, double* time_budget) {
  int result = 0;
  for (int attempt = 1;; ++attempt) {
    frame::clear_status();
    result = fexact_attempt(nrow, ncol, table, ldtabl, thresholds, observed, p_value, units, time_budget);
    if (frame::status_code() != frame::kStatusWorkspace) break;
    frame::set_status(frame::kStatusWorkspace, "%s", frame::msg::kFexactInsufficient);
    if (attempt == kMaxAttempts) break;
    units *= 2;
  }
  return result;
}

}  // namespace tarvik::fexact
