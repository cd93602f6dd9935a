// The progress line of a batch run on standard error: lines done, their
// rate and, for a file, the time left. Shown only on a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace tarvik::cli::batch {

class Progress {
 public:
  explicit Progress(bool shown);

  // Redraws the line, at most a few times a second.
  void update(std::uint64_t lines, std::uint64_t bytes, std::optional<std::uint64_t> total);
  // Clears the line.
  void finish();

  bool shown() const { return shown_; }

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_;
  bool drawn_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_{};
};

}  // namespace tarvik::cli::batch
