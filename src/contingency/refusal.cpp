/*
 * Two plain scans over margin counts: one stops at the first negative entry, the other adds into a
 * 64-bit total; an empty span gives no refusal and a sum of 0.
 */
#include "contingency/refusal.hpp"

#include "frame/messages.hpp"

namespace tarvik::contingency {

Check negative_total(std::span<const std::int32_t> totals, const char* format) {
  for (std::size_t i = 0; i < totals.size(); ++i) {
    if (totals[i] < 0) {
      return frame::Ending::refused(frame::kStatusInvalid, format, static_cast<int>(i + 1),
                                    totals[i]);
    }
  }
  return std::nullopt;
}

std::int64_t sum_of(std::span<const std::int32_t> counts) {
  std::int64_t total = 0;
  for (std::int32_t c : counts) total += c;
  return total;
}

}  // namespace tarvik::contingency
