// The banded Smirnov walk against the row recurrence, at sizes where the
// latter keeps its values in range.
#include <cmath>
#include <cstdint>

#include "smirnov/psmirnov.hpp"
#include "support/agree.hpp"
#include "support/input.hpp"

using namespace tarvik;
using namespace tarvik::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::int32_t m = in.in(0, in.flag() ? 12 : 400), n = in.in(0, in.flag() ? 12 : 400);
  // On a value D takes, one unit in the last place off it, or anywhere.
  const double grid = static_cast<double>(std::max(m, 1)) * std::max(n, 1);
  double d = in.in(0, 1 << 12) / static_cast<double>(1 << 12);
  switch (in.byte() % 4) {
    case 0: d = std::round(d * grid) / grid; break;
    case 1: d = std::nextafter(std::round(d * grid) / grid, 2.0); break;
    case 2: d = std::nextafter(std::round(d * grid) / grid, -1.0); break;
    default: break;
  }
  check_close("psmirnov2x", smirnov::psmirnov2x(d, m, n), smirnov::psmirnov2x_rows(d, m, n));
  return 0;
}
