// Helpers for calling the entries as a host would, linked statically.
#pragma once

#include <array>
#include <cstring>
#include <string>

#include "frame/state.hpp"

namespace tarvik::testing {

// The status and message arguments of a reporting entry, preset so that a
// test sees what the entry wrote.
struct StatusArgs {
  double status = 0;
  std::array<char, 1024> message{};

  StatusArgs() { std::strcpy(message.data(), "untouched"); }
  std::string text() const { return message.data(); }
};

// The library as freshly loaded: status, accumulators and generators at
// their load-time values.
inline void reset_library() { frame::state() = frame::LibraryState{}; }

}  // namespace tarvik::testing
