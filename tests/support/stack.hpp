// Runs a function on a thread with a given stack size, as a host thread with
// a small stack would call the library.
#pragma once

#include <cstddef>
#include <functional>

namespace tarvik::testing {

inline constexpr std::size_t kHostStack = std::size_t{1} << 20;  // 1 MiB

void run_on_stack(std::size_t bytes, const std::function<void()>& body);

}  // namespace tarvik::testing
