// The working-memory ceiling of the fast exact engines. Each engine estimates
// what a call needs before allocating; past the ceiling it takes its fallback
// (the enumeration, which answers or times out as it always has) or, where it
// has none, refuses with status 8 and kMemoryCeilingExceeded. One figure for
// the whole library, so a host can plan for it.
#pragma once

#include <cstdint>

namespace tarvik::frame {

inline constexpr std::uint64_t kWorkingMemoryCeiling = std::uint64_t{1} << 30;  // 1 GiB

namespace msg {
// %llu: the estimated need in MiB; %llu: the ceiling in MiB.
inline constexpr char kMemoryCeilingExceeded[] =
    "The working memory needed - %llu MiB - exceeds the maximum of %llu MiB.  Job aborted\n";
}  // namespace msg

}  // namespace tarvik::frame
