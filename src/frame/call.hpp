// The frame every reporting entry runs in: clearing the status, refusing an
// input straight into the caller's arguments, the time budget, and the final
// copy-out of the status and message.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "frame/messages.hpp"

#define TARVIK_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

namespace tarvik::frame {

// printf into a message buffer of the library's message size, truncating and
// always terminating.
void format_into(char* buffer, const char* format, ...) TARVIK_PRINTF(2, 3);
void vformat_into(char* buffer, const char* format, std::va_list args);

// The library-wide status of the current call.
void clear_status();
void set_status(double code, const char* format, ...) TARVIK_PRINTF(2, 3);
double status_code();
const char* status_message();

// One call of a reporting entry, holding the caller's status and message
// arguments. Making one clears the library status.
class Call {
 public:
  Call(double* status, char* message);

  // Formats a message straight into the caller's buffer and stores the code
  // into the caller's status, bypassing the library status. Used for limit
  // errors and for a time-out that stops without results. Returns 0, the
  // entry's return value.
  int refuse(double code, const char* format, ...) TARVIK_PRINTF(3, 4);

  // A size below zero: status 1, "The number of <what> - <value> - is negative."
  int refuse_negative(const char* what, long long value);

  // The copy-out at the end of a call: the message always, the status when it
  // is not 0 (or always, for the entries that store success too).
  void copy_out(bool always_status = false) const;

 private:
  double* status_;
  char* message_;
};

// The caller's time budget: [0] the limit in seconds, [1] the start ticks.
class TimeBudget {
 public:
  explicit TimeBudget(double* record) : record_(record) {}

  void start();                  // record[1] = the clock's ticks now
  double elapsed() const;        // seconds since the recorded start
  double limit() const { return record_[0]; }

  // True when the elapsed time exceeds the limit (strictly). check() also puts
  // the time-out message and status 7 into the library status.
  bool exceeded(double* elapsed_out = nullptr) const;
  bool check() const;

 private:
  double* record_;
};

// A time budget for searches whose steps cost less than a reading of the
// clock: check() tests the budget at its first call and then once `every`
// steps have passed (a check counts as one, count() adds others done in bulk),
// so the search stops soon after the limit. Once exceeded it stays exceeded
// without reading the clock again.
class PacedBudget {
 public:
  PacedBudget(const TimeBudget& budget, std::uint64_t every) : budget_(budget), every_(every) {}

  bool check() {
    if (exceeded_) return true;
    if (clock_read_ && ++steps_ < every_) return false;
    clock_read_ = true;
    steps_ = 0;
    exceeded_ = budget_.check();
    return exceeded_;
  }

  void count(std::uint64_t steps) { steps_ += steps; }

 private:
  const TimeBudget& budget_;
  std::uint64_t every_;
  std::uint64_t steps_ = 0;
  bool clock_read_ = false;
  bool exceeded_ = false;
};

// Runs an entry's body so that nothing is ever thrown into the host: working
// storage that cannot be obtained (the only thing that throws) is reported as
// status 8.
template <class Body>
int guarded(Call& call, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return call.refuse(kStatusLimit, "%s", msg::kOutOfMemory);
  }
}

// The same for the entries that report no status: a failure leaves the
// results as they were.
template <class Body>
int guarded(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
  return 0;
}

}  // namespace tarvik::frame
