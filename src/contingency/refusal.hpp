// Input that a contingency entry refuses before any work: the status and the
// message text, formed by the routine that found the fault so the entry only
// has to deliver it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#define TARVIK_CONTINGENCY_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

namespace tarvik::contingency {

struct Refusal {
  double code;
  std::string message;
};

using Check = std::optional<Refusal>;

Refusal refusal(double code, const char* format, ...) TARVIK_CONTINGENCY_PRINTF(2, 3);

// The first negative total, as a status 1 refusal with `format` (the 1-based
// position and the value), or nothing.
Check negative_total(std::span<const std::int32_t> totals, const char* format);

// Sum of counts in 64 bits, so that no caller's totals can overflow it.
std::int64_t sum_of(std::span<const std::int32_t> counts);

}  // namespace tarvik::contingency
