#include "progress.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace tarvik::cli::batch {
namespace {

std::string clock_time(double seconds) {
  const long long s = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

void write_err(const std::string& text) {
  const ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
  (void)ignored;
}

}  // namespace

Progress::Progress(bool shown) : shown_(shown) {}

void Progress::update(std::uint64_t lines, std::uint64_t bytes,
                      std::optional<std::uint64_t> total) {
  if (!shown_) return;
  const Clock::time_point now = Clock::now();
  if (now - last_ < std::chrono::milliseconds(250)) return;
  last_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  std::string text = "\rtarvik batch: " + std::to_string(lines) + " lines";
  if (elapsed > 0.5) {
    text += ", " + std::to_string(static_cast<long long>(static_cast<double>(lines) / elapsed)) +
            " lines/s";
    if (total && bytes > 0 && *total >= bytes) {
      const double left =
          elapsed * static_cast<double>(*total - bytes) / static_cast<double>(bytes);
      text += ", " + clock_time(left) + " left";
    }
  }
  write_err(text + "\033[K");
  drawn_ = true;
}

void Progress::finish() {
  if (drawn_) write_err("\r\033[K");
  drawn_ = false;
}

}  // namespace tarvik::cli::batch
