// The process-wide state of the library: the status of the last call, the
// accumulators of the running test and the random generators. It has a single
// owner (state()) and lives as long as the library is loaded; one call at a
// time, as the library serves a single caller thread.
#pragma once

#include <array>
#include <cstddef>

#include "frame/messages.hpp"
#include "kernel/generators.hpp"

namespace tarvik::frame {

struct LibraryState {
  std::array<char, kMessageSize> status_message{};  // NUL-terminated text
  double status_code = 0;

  double accum_total = 0;
  double accum_extreme = 0;
  double accum_upper = 0;           // Mann-Whitney upper tail
  double accum_two_sided = 0;       // Mann-Whitney two-sided tail
  double accum_extreme_weight = 0;  // exact median test

  kernel::Generators generators;
};

LibraryState& state();

}  // namespace tarvik::frame
