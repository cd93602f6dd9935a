/*
 * Carries one request for a p-value through a fixed series of checks into a walk of the network,
 * and repeats it with a larger workspace when that was too small. An attempt settles the block
 * size first, then the table, then the partition, which needs the total found by the table check;
 * the first failure decides the ending. Both methods then go through run_network and differ there
 * in the options, the stores and the walk they hand it. The retry loop returns the last attempt's
 * ending, but the figures of the last attempt whose walk was run.
 */
#include "fisher_exact/fexact_attempt.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "fisher_exact/fast_network.hpp"
#include "fisher_exact/fexact_network.hpp"
#include "fisher_exact/workspace.hpp"
#include "frame/messages.hpp"

namespace tarvik::fexact {

namespace {

// A zero-filled block of 4-byte units (at most the largest 32-bit count),
// released on every way out.
class Block {
 public:
  // Success is told by allocated_ and not by data_, since a block of no units has a null pointer
  // and still counts as allocated. Units are taken in pairs, so callers pass an even count; the
  // 8-byte elements suit the doubles kept in the block.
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

// ran stays false, so the retry loop keeps the figures of an earlier attempt when a later one
// stops here.
Attempt stopped_before_network(frame::Ending ending) {
  Attempt a;
  a.ending = std::move(ending);
  a.returned = 1;
  return a;
}

Attempt refused_before_network(double code, const char* message) {
  return stopped_before_network(frame::Ending::refused(code, "%s", message));
}

// The checks of the table that both methods make after the block; on success
// `total` holds the sum of the counts.
frame::Ending check_table(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> table,
                          std::int32_t ldtabl, std::int64_t& total) {
  if (nrow > ldtabl) return frame::Ending::refused(frame::kStatusLimit, "%s", frame::msg::kFexactLdtabl);
  total = 0;
  // A table of no cells may still claim 2^31 - 1 rows (or columns): nothing
  // to walk through.
  const std::int32_t rows = ncol > 0 ? nrow : 0;
  for (std::int32_t i = 0; i < rows; ++i) {
    for (std::int32_t j = 0; j < ncol; ++j) {
      const std::int32_t count =
          table[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(nrow)];
      if (count < 0) return frame::Ending::refused(frame::kStatusInvalid, "%s", frame::msg::kFexactNegative);
      total += count;
    }
  }
  // A table without cells ends here too, as its total never leaves 0.
  if (total == 0) return frame::Ending::refused(frame::kStatusInvalid, "%s", frame::msg::kFexactAllZero);
  // ln k! up to the total must fit a block of 32-bit size, and every total
  // the network forms must fit 32 bits.
  if (total > frame::msg::kFexactTotalLimit) {
    return frame::Ending::refused(frame::kStatusLimit, frame::msg::kFexactTotalExceeds,
                                  static_cast<long long>(total), frame::msg::kFexactTotalLimit);
  }
  return {};
}

// Builds the problem and walks it: from here on the attempt returns 0.
template <class Walk>
Attempt run_network(const Table& table, const ProblemOptions& options, frame::Budget& budget,
                    std::span<double> log_fact, Workspace* stores, Walk&& walk) {
  Attempt a;
  Problem problem;
  // A failure here leaves ran false but returned at 0: the checks that give 1 are already over.
  a.ending = build_problem(table, options, budget, log_fact, problem);
  if (!a.ending.complete()) return a;
  problem.stores = stores;
  const Outcome outcome = walk(problem, budget);
  a.ending = outcome.ending;
  // Set whatever the walk's ending, so that a sum cut short by a limit or by full stores is still
  // passed on.
  a.ran = true;
  a.observed = problem.observed_probability;
  a.p_value = outcome.p_value;
  return a;
}

}  // namespace

Method method_for(const Thresholds& thresholds, std::int32_t nrow, std::int32_t ncol) {
  // With thresholds.expected = 5, a 2 x 3 table takes the reference walk and a 2 x 2 table the
  // fast one; with 0 both take the fast one.
  return thresholds.expected > 0 && std::max(nrow, ncol) > 2 ? Method::reference : Method::fast;
}

Attempt fexact_attempt(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> table,
                       std::int32_t ldtabl, const Thresholds& thresholds, std::int64_t units,
                       frame::Budget& budget, std::int32_t multiplier) {
  units = 2 * (units / 2);
  // The spans of ws point into this block, and past_freq[1] into the second one below, so both
  // must live until run_network has returned.
  const Block block(units);
  if (!block.allocated()) return refused_before_network(frame::kStatusLimit, frame::msg::kFexactMemory);
  std::int64_t total = 0;
  frame::Ending checked = check_table(nrow, ncol, table, ldtabl, total);
  if (!checked.complete()) return stopped_before_network(std::move(checked));
  Workspace ws;
  if (!partition(block.data(), units, nrow, ncol, total, multiplier, ws)) {
    return refused_before_network(frame::kStatusWorkspace, frame::msg::kFexactOutOfWorkspace);
  }
  // The second half of the past-path frequencies, which the block's units
  // cannot hold as doubles.
  const Block second(static_cast<std::int64_t>(second_frequency_bytes(ws) / 4));
  if (!second.allocated()) return refused_before_network(frame::kStatusLimit, frame::msg::kFexactMemory);
  ws.past_freq[1] = {static_cast<double*>(second.data()), static_cast<std::size_t>(ws.ldstp)};
  ProblemOptions options;
  options.thresholds = thresholds;
  return run_network({nrow, ncol, table, total}, options, budget, ws.log_fact, &ws, fexact_network);
}

Attempt fast_attempt(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> table,
                     std::int32_t ldtabl, std::int64_t units, frame::Budget& budget) {
  units = 2 * (units / 2);
  // The bound that Block applies, tested without taking any memory, so that both methods refuse
  // the same sizes.
  if (units < 0 || units > std::numeric_limits<std::int32_t>::max()) {
    return refused_before_network(frame::kStatusLimit, frame::msg::kFexactMemory);
  }
  std::int64_t total = 0;
  frame::Ending checked = check_table(nrow, ncol, table, ldtabl, total);
  if (!checked.complete()) return stopped_before_network(std::move(checked));
  Workspace sizes;
  // With a null base only the fit of the arrays is tested; the spans in sizes must not be read.
  if (!partition(nullptr, units, nrow, ncol, total, kStoreMultiplier, sizes)) {
    return refused_before_network(frame::kStatusWorkspace, frame::msg::kFexactOutOfWorkspace);
  }
  ProblemOptions options;
  options.transpose_square = true;
  return run_network({nrow, ncol, table, total}, options, budget, {}, nullptr,
                     [](const Problem& p, frame::Budget& b) { return fast_network(p, b); });
}

Attempt fexact_with_retries(std::int32_t nrow, std::int32_t ncol, std::span<const std::int32_t> table,
                            std::int32_t ldtabl, const Thresholds& thresholds, std::int64_t units,
                            frame::Budget& budget, Method method, const FailureReport& failed) {
  Attempt result;
  bool ran = false;
  double observed = 0, p_value = 0;
  for (int attempt = 1;; ++attempt) {
    result = method == Method::fast ? fast_attempt(nrow, ncol, table, ldtabl, units, budget)
                                    : fexact_attempt(nrow, ncol, table, ldtabl, thresholds, units, budget);
    if (result.ran) {
      ran = true;
      observed = result.observed;
      p_value = result.p_value;
    }
    if (result.ending.complete()) break;
    // Reported before the ending is replaced below, so the caller sees the attempt's own message.
    failed(result.ending);
    // More units help only a workspace refusal; a time limit, a bad table or a block that cannot
    // be had ends the loop at once.
    if (result.ending.end != frame::End::refused || result.ending.code != frame::kStatusWorkspace) break;
    // Seen by the caller only when the attempt limit ends the loop; otherwise the next attempt
    // overwrites result.
    result.ending = frame::Ending::refused(frame::kStatusWorkspace, "%s", frame::msg::kFexactInsufficient);
    if (attempt == kMaxAttempts) break;
    // Doubles the count as given, not the one rounded inside the attempt: 7 units run as 6, then
    // as 14. Large starts meet the 32-bit bound before 20 attempts: from 200000 units the 14th
    // attempt asks for 1638400000, and the 15th would need 3276800000 and is refused as a memory
    // failure, which stops the retries.
    units *= 2;
  }
  result.ran = ran;
  result.observed = observed;
  result.p_value = p_value;
  return result;
}

}  // namespace tarvik::fexact
