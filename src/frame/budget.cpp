/*
 * Measures the time a computation has used and decides when it must stop. check() latches the time
 * limit or a cancellation by the progress callback, ending() reports which one, and start() clears
 * both.
 */
#include "frame/budget.hpp"

#include <cstdarg>

#include "frame/clock.hpp"

namespace tarvik::frame {

Ending Ending::refused(double code, const char* format, ...) {
  Ending e;
  e.end = End::refused;
  e.code = code;
  char text[kMessageSize];
  std::va_list args;
  va_start(args, format);
  vformat_into(text, format, args);
  va_end(args);
  e.message = text;
  return e;
}

Budget::Budget(double limit, std::uint64_t memory_ceiling, ProgressFn progress, void* progress_data)
    : start_(Clock::now()),
      limit_(limit),
      memory_ceiling_(memory_ceiling),
      progress_(progress),
      progress_data_(progress_data) {}

void Budget::start() {
  if (record_) {
    record_[1] = static_cast<double>(clock_ticks());
  } else {
    start_ = Clock::now();
  }
  end_ = End::complete;
  read_ = false;
  steps_ = 0;
  elapsed_ = 0;
  last_progress_ = 0;
}

double Budget::elapsed() const {
  if (record_) return (static_cast<double>(clock_ticks()) - record_[1]) / 1000.0;
  return std::chrono::duration<double>(Clock::now() - start_).count();
}

// Leaves end_ as it was, so only check() makes the overrun final.
bool Budget::exceeded(double* elapsed_out) const {
  const double seconds = elapsed();
  if (elapsed_out) *elapsed_out = seconds;
  return seconds > limit_;
}

// Once ended, later calls return true without reading the clock or calling progress again.
bool Budget::check() {
  if (end_ != End::complete) return true;
  read_ = true;
  steps_ = 0;
  elapsed_ = elapsed();
  if (elapsed_ > limit_) {
    end_ = End::time_limit;
    return true;
  }
  if (progress_ && elapsed_ - last_progress_ >= kProgressInterval) {
    last_progress_ = elapsed_;
    if (progress_(progress_data_, fraction_) != 0) {
      end_ = End::cancelled;
      return true;
    }
  }
  return false;
}

Ending Budget::ending() const {
  switch (end_) {
    case End::time_limit:
      // The reading of the check that ended the budget, not the time now.
      return Ending::time_limit(elapsed_);
    case End::cancelled:
      return Ending::cancelled(elapsed_);
    default:
      return {};
  }
}

// The child keeps the parent's start, so with limit_ 10 and share 0.5 it has 1 s left when 4 s
// have passed.
Budget Budget::share(double share) const {
  Budget child = *this;
  child.limit_ = limit_ * share;
  child.end_ = End::complete;
  child.read_ = false;
  child.steps_ = 0;
  return child;
}

}  // namespace tarvik::frame
