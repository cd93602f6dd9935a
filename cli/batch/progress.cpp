/*
 * Draws one status line that overwrites itself, through a clock and a sink that can be swapped.
 * Each update that is not held back rebuilds the whole text from the totals passed in, and finish
 * wipes it if anything was drawn.
 */
#include "progress.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace tarvik::cli::batch {
namespace {

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void write_err(const std::string& text) {
  const ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
  (void)ignored;
}

std::string rate_text(double per_second) {
  char text[32];
  std::snprintf(text, sizeof text, per_second < 10 ? "%.1f" : "%.0f", per_second);
  return text;
}

}  // namespace

std::string clock_time(double seconds) {
  // Rounding comes before the split, so 59.6 shows as 1:00 and never as 0:60.
  const long long s = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

Progress::Progress(bool shown) : shown_(shown), clock_(steady_seconds), sink_(write_err) {
  start_ = clock_();
}

Progress::Progress(Clock clock, Sink sink)
    : shown_(true), clock_(std::move(clock)), sink_(std::move(sink)) {
  start_ = clock_();
}

void Progress::update(std::uint64_t lines, std::uint64_t bytes,
                      std::optional<std::uint64_t> total) {
  if (!shown_) return;
  const double now = clock_();
  // last_ is empty at first, so the first call draws at once.
  if (last_ && now - *last_ < 0.25) return;
  last_ = now;
  const double elapsed = now - start_;
  std::string text = "\rtarvik batch: " + std::to_string(lines) + " lines";
  if (elapsed > 0.5) {
    text += ", " + rate_text(static_cast<double>(lines) / elapsed) + " lines/s";
    // The size test keeps the unsigned subtraction from wrapping if the file grew. With 200 of
    // 1000 bytes done after 10 seconds, 10 * 800 / 200 gives 0:40 left.
    if (total && bytes > 0 && *total >= bytes) {
      const double left =
          elapsed * static_cast<double>(*total - bytes) / static_cast<double>(bytes);
      text += ", " + clock_time(left) + " left";
    }
  }
  // The escape erases to the end of the line, so a shorter text leaves no remains of a longer one.
  sink_(text + "\033[K");
  drawn_ = true;
}

void Progress::finish() {
  if (drawn_) sink_("\r\033[K");
  drawn_ = false;
}

}  // namespace tarvik::cli::batch
