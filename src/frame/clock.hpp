// The library's clock: monotonic milliseconds counted from the moment the
// library was loaded, so tick counts stay small (a 32-bit count lasts 24 days).
#pragma once

#include <cstdint>

namespace tarvik::frame {

std::int64_t clock_ticks();

}  // namespace tarvik::frame
