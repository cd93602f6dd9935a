// The two time limits of the faster network, read sparingly: the caller's
// limit, and the fixed 7 seconds that apply to every table whose longer
// dimension is 3 or more.
#pragma once

#include <cstdint>

#include "frame/call.hpp"

namespace tarvik::fexact {

enum class ClockStop { none, caller_limit, fixed_limit };

class NetworkClock {
 public:
  static constexpr double kFixedLimit = 7.0;  // seconds

  // Reads the clock at the first check and then once `every` steps have
  // passed. fixed says whether the 7 seconds apply.
  NetworkClock(const frame::TimeBudget& budget, bool fixed, std::uint64_t every = 256)
      : budget_(budget), fixed_(fixed), every_(every) {}

  // Counts `steps` of work; true once a limit has passed (and from then on).
  bool stop(std::uint64_t steps = 1) {
    if (stop_ != ClockStop::none) return true;
    steps_ += steps;
    if (read_ && steps_ < every_) return false;
    read_ = true;
    steps_ = 0;
    elapsed_ = budget_.elapsed();
    if (elapsed_ > budget_.limit()) {
      stop_ = ClockStop::caller_limit;
    } else if (fixed_ && elapsed_ > kFixedLimit) {
      stop_ = ClockStop::fixed_limit;
    }
    return stop_ != ClockStop::none;
  }

  ClockStop reason() const { return stop_; }
  double elapsed() const { return elapsed_; }  // seconds, when the clock was last read

 private:
  const frame::TimeBudget& budget_;
  bool fixed_;
  std::uint64_t every_;
  std::uint64_t steps_ = 0;
  bool read_ = false;
  double elapsed_ = 0;
  ClockStop stop_ = ClockStop::none;
};

}  // namespace tarvik::fexact
