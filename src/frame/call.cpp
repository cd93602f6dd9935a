/*
 * Messages reach the caller by two routes. set_status formats into the shared library state, which
 * copy_out later transfers to the caller's arguments, while the refusals write those arguments
 * directly and leave the library status untouched. Both routes format through vformat_into, so one
 * size bound applies to them.
 */
#include "frame/call.hpp"

#include <cstdio>
#include <cstring>

#include "frame/state.hpp"

namespace tarvik::frame {

void vformat_into(char* buffer, const char* format, std::va_list args) {
  std::vsnprintf(buffer, kMessageSize, format, args);
}

void format_into(char* buffer, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  vformat_into(buffer, format, args);
  va_end(args);
}

void clear_status() {
  LibraryState& s = state();
  s.status_code = kStatusOk;
  s.status_message[0] = '\0';
}

void set_status(double code, const char* format, ...) {
  LibraryState& s = state();
  s.status_code = code;
  std::va_list args;
  va_start(args, format);
  vformat_into(s.status_message.data(), format, args);
  va_end(args);
}

double status_code() { return state().status_code; }
const char* status_message() { return state().status_message.data(); }

Call::Call(double* status, char* message) : status_(status), message_(message) { clear_status(); }

int Call::refuse(double code, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  vformat_into(message_, format, args);
  va_end(args);
  *status_ = code;
  return 0;
}

int Call::refuse_negative(const char* what, long long value) {
  format_into(message_, msg::kNegativeSize, what, value);
  *status_ = kStatusInvalid;
  return 0;
}

void Call::copy_out(bool always_status) const {
  const LibraryState& s = state();
  // The bound of kMessageSize - 1 keeps the terminator below within a buffer of kMessageSize: at
  // most 1023 characters, then the NUL at index 1023.
  const std::size_t length = ::strnlen(s.status_message.data(), kMessageSize - 1);
  std::memcpy(message_, s.status_message.data(), length);
  message_[length] = '\0';
  // On success without always_status the caller's status is not written, so it keeps whatever
  // value it held before the call.
  if (always_status || s.status_code != 0) *status_ = s.status_code;
}

}  // namespace tarvik::frame
