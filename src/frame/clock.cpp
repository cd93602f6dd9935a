#include "frame/clock.hpp"

#include <chrono>

namespace tarvik::frame {
namespace {

using Clock = std::chrono::steady_clock;

// Set while the library is loaded and never changed afterwards.
const Clock::time_point kEpoch = Clock::now();

}  // namespace

std::int64_t clock_ticks() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - kEpoch).count();
}

}  // namespace tarvik::frame
