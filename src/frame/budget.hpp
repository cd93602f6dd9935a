// What every engine is handed to bound its work (a clock with its limit, a
// way for the caller to cancel, a memory ceiling) and the one way an engine
// says how it ended. Engines never set a status or print: the face that
// called them (the legacy entries or the native layer) turns an Ending into
// what its callers read.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include "frame/call.hpp"
#include "frame/memory.hpp"

namespace tarvik::frame {

enum class End : std::uint8_t {
  complete,
  time_limit,      // the clock passed the limit
  memory_ceiling,  // the work would have passed the memory ceiling
  cancelled,       // the caller's progress callback asked to stop
  refused,         // the input cannot be served; code and message say why
};

struct Ending {
  End end = End::complete;
  double elapsed = 0;              // seconds, at the clock reading that stopped the work
  std::uint64_t needed_bytes = 0;  // memory_ceiling: what the work was about to hold
  double code = 0;                 // refused: the legacy status code (1, 8, 9, 99)
  std::string message;             // refused: the text, in the legacy format

  bool complete() const { return end == End::complete; }

  static Ending time_limit(double elapsed) { return {End::time_limit, elapsed, 0, 0, {}}; }
  static Ending cancelled(double elapsed) { return {End::cancelled, elapsed, 0, 0, {}}; }
  static Ending memory(std::uint64_t needed_bytes) {
    return {End::memory_ceiling, 0, needed_bytes, 0, {}};
  }
  static Ending refused(double code, const char* format, ...) TARVIK_PRINTF(2, 3);
};

// Called with the share of the work done (0 to 1, or -1 when it is not
// known); a non-zero return cancels the work.
using ProgressFn = int (*)(void* data, double fraction);

class Budget {
 public:
  // Steps counted by tick() between two readings of the clock.
  static constexpr std::uint64_t kTickSteps = std::uint64_t{1} << 16;
  // The progress callback is called when a reading finds this much time
  // passed since the last call (well within the promised 100 ms).
  static constexpr double kProgressInterval = 0.05;  // seconds

  // The legacy entries' record: [0] the limit in seconds, [1] the start as
  // ticks of the library's millisecond clock, written by start(). Elapsed
  // time is (ticks - [1]) / 1000, exceeded when strictly above [0].
  explicit Budget(double* record, std::uint64_t memory_ceiling = kWorkingMemoryCeiling)
      : record_(record), limit_(record[0]), memory_ceiling_(memory_ceiling) {}

  // The native face: a limit in seconds counted from now (infinity: none),
  // a ceiling in bytes and an optional progress callback.
  Budget(double limit, std::uint64_t memory_ceiling, ProgressFn progress = nullptr,
         void* progress_data = nullptr);

  // Restarts the clock (legacy: writes the start ticks into the record).
  void start();

  double limit() const { return limit_; }
  std::uint64_t memory_ceiling() const { return memory_ceiling_; }

  // Seconds since the start, read now.
  double elapsed() const;
  // Reads the clock: true when the limit has passed. Latches nothing.
  bool exceeded(double* elapsed_out = nullptr) const;

  // Reads the clock (and calls the progress callback when it is due): true
  // once the limit has passed or the caller cancelled, and from then on
  // without reading it again.
  bool check();
  // Counts `steps` of work and calls check() once kTickSteps have passed
  // since the last reading (the first call reads at once).
  bool tick(std::uint64_t steps = 1) {
    if (end_ != End::complete) return true;
    steps_ += steps;
    if (read_ && steps_ < kTickSteps) return false;
    return check();
  }

  bool stopped() const { return end_ != End::complete; }
  End end() const { return end_; }
  // Seconds at the reading that stopped the work (or at the last reading).
  double stopped_at() const { return elapsed_; }
  // complete, or the time limit or cancellation that stopped the work.
  Ending ending() const;

  // The share of the work done, passed to the next progress call.
  void set_fraction(double fraction) { fraction_ = fraction; }

  // A budget on the same clock and callback whose limit is `share` of this
  // one's (the exact search of the auto method), with the same ceiling.
  Budget share(double share) const;

 private:
  using Clock = std::chrono::steady_clock;

  double* record_ = nullptr;  // legacy record, else the native clock below
  Clock::time_point start_{};
  double limit_ = std::numeric_limits<double>::infinity();
  std::uint64_t memory_ceiling_ = kWorkingMemoryCeiling;
  ProgressFn progress_ = nullptr;
  void* progress_data_ = nullptr;
  double fraction_ = -1;
  double last_progress_ = 0;

  End end_ = End::complete;
  bool read_ = false;
  std::uint64_t steps_ = 0;
  double elapsed_ = 0;
};

// A budget read at its first check and then once `every` checks (or steps
// counted in bulk) have passed: for searches whose steps cost less than a
// reading of the clock. Once stopped it stays stopped.
class PacedCheck {
 public:
  PacedCheck(Budget& budget, std::uint64_t every) : budget_(budget), every_(every) {}

  bool check() {
    if (budget_.stopped()) return true;
    if (read_ && ++steps_ < every_) return false;
    read_ = true;
    steps_ = 0;
    return budget_.check();
  }
  void count(std::uint64_t steps) { steps_ += steps; }

  Budget& budget() const { return budget_; }

 private:
  Budget& budget_;
  std::uint64_t every_;
  std::uint64_t steps_ = 0;
  bool read_ = false;
};

}  // namespace tarvik::frame
