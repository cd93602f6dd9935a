// The frame every reporting entry runs in: clearing the status, refusing an
// input straight into the caller's arguments, and the final copy-out of the
// status and message. (The time budget is frame/budget.hpp's.)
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
