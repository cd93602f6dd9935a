// Input that a contingency engine refuses before any work: a refused
// Ending, whose code and text the face that called it delivers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "frame/budget.hpp"

namespace tarvik::contingency {

// Nothing, or the refusal of the first fault found.
using Check = std::optional<frame::Ending>;

// The first negative total, as a status 1 refusal with `format` (the 1-based
// position and the value), or nothing.
Check negative_total(std::span<const std::int32_t> totals, const char* format);

// Sum of counts in 64 bits, so that no caller's totals can overflow it.
std::int64_t sum_of(std::span<const std::int32_t> counts);

}  // namespace tarvik::contingency
