#include "contingency/refusal.hpp"

#include <array>
#include <cstdarg>

#include "frame/call.hpp"
#include "frame/state.hpp"

namespace tarvik::contingency {

Refusal refusal(double code, const char* format, ...) {
  std::array<char, frame::kMessageSize> text{};
  std::va_list args;
  va_start(args, format);
  frame::vformat_into(text.data(), format, args);
  va_end(args);
  return {code, text.data()};
}

Check negative_total(std::span<const std::int32_t> totals, const char* format) {
  for (std::size_t i = 0; i < totals.size(); ++i) {
    if (totals[i] < 0) {
      return refusal(frame::kStatusInvalid, format, static_cast<int>(i + 1), totals[i]);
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
