// The progress line of a batch run on standard error: lines done, their
// rate and, for a file, the time left. Shown only on a terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tarvik::cli::batch {

class Progress {
 public:
  // Seconds on a steady clock, and where the line is drawn.
  using Clock = std::function<double()>;
  using Sink = std::function<void(const std::string&)>;

  // On standard error and the steady clock, when `shown`.
  explicit Progress(bool shown);
  // Always shown, on the given clock and sink.
  Progress(Clock clock, Sink sink);

  // Redraws the line, at most four times a second. `lines` data sets are
  // done, and the input up to the end of the last of them holds `bytes`;
  // `total` is the input's size when it is a file. The time left is the
  // time so far scaled by the bytes still to do, not by the bytes read: the
  // runner reads far ahead of the lines done.
  void update(std::uint64_t lines, std::uint64_t bytes, std::optional<std::uint64_t> total);
  // Clears the line.
  void finish();

  bool shown() const { return shown_; }

 private:
  bool shown_;
  Clock clock_;
  Sink sink_;
  double start_ = 0;
  std::optional<double> last_;
  bool drawn_ = false;
};

// A duration as the progress line shows it: "1:02", "12:00", "1:00:00".
std::string clock_time(double seconds);

}  // namespace tarvik::cli::batch
