// How an engine's ending reads in the library status of the legacy entries,
// in the library's texts. A legacy caller has no progress callback, so a
// cancellation cannot come; it would read as a time-out. Each entry gives the
// MiB of the memory text as it has always rounded them.
#pragma once

#include "frame/budget.hpp"
#include "frame/call.hpp"
#include "frame/memory.hpp"
#include "frame/messages.hpp"

namespace tarvik::entries {

inline void set_status_of(const frame::Ending& ending, unsigned long long needed_mib,
                          unsigned long long ceiling_mib) {
  switch (ending.end) {
    case frame::End::complete:
      break;
    case frame::End::time_limit:
    case frame::End::cancelled:
      frame::set_status(frame::kStatusTime, frame::msg::kTimeExceeded, ending.elapsed);
      break;
    case frame::End::memory_ceiling:
      frame::set_status(frame::kStatusLimit, frame::msg::kMemoryCeilingExceeded, needed_mib,
                        ceiling_mib);
      break;
    case frame::End::refused:
      frame::set_status(ending.code, "%s", ending.message.c_str());
      break;
  }
}

}  // namespace tarvik::entries
