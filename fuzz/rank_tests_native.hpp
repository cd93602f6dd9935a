// The native calls of the Kruskal-Wallis and Friedman fuzz targets: options
// drawn from the input, bounded so that a call ends in milliseconds, and
// what must hold of every result.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "support/checks.hpp"
#include "support/input.hpp"
#include "tarvik/api.h"

namespace tarvik::fuzz {

inline tarvik_options native_options(Input& in) {
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = in.in(0, 2);
  o.time_limit = in.flag() ? 0.02 : 0.001;
  o.draws = static_cast<std::uint64_t>(in.in(0, 3000));
  o.seed = static_cast<std::uint64_t>(in.in(0, 1 << 15));
  static constexpr std::uint64_t kCeilings[] = {0, 1 << 12, 1 << 20};
  o.memory_limit = kCeilings[in.in(0, 2)];
  return o;
}

// A known status with its message; on success probabilities in [0, 1], the
// interval around the p-value, and a finite statistic.
inline void check_native(const char* call, int status, const tarvik_result& r) {
  if (status != r.status) fail("%s returned %d but recorded %d", call, status, r.status);
  if (::memchr(r.message, '\0', sizeof r.message) == nullptr)
    fail("%s left its message without a terminator", call);
  if (::memchr(r.note, '\0', sizeof r.note) == nullptr)
    fail("%s left its note without a terminator", call);
  if (status != TARVIK_OK) {
    if (!(status == TARVIK_INVALID_INPUT || status == TARVIK_TIME_LIMIT ||
          status == TARVIK_SIZE_LIMIT || status == TARVIK_CANCELLED))
      fail("%s gave status %d: %s", call, status, r.message);
    if (r.message[0] == '\0') fail("%s gave status %d without a message", call, status);
    return;
  }
  if (r.message[0] != '\0') fail("%s succeeded with the message \"%s\"", call, r.message);
  if (!std::isfinite(r.statistic)) fail("%s gave the statistic %.17g", call, r.statistic);
  for (double p : {r.pvalue, r.pvalue_low, r.pvalue_high}) {
    if (!(p >= 0 && p <= 1)) fail("%s gave a probability %.17g outside [0, 1]", call, p);
  }
  if (!(r.pvalue_low <= r.pvalue && r.pvalue <= r.pvalue_high))
    fail("%s gave p = %.17g outside its interval [%.17g, %.17g]", call, r.pvalue, r.pvalue_low,
         r.pvalue_high);
}

// A native exact p-value and the legacy entry's on the same data: the same
// engine, so the same answer.
inline void check_agree(const char* call, const tarvik_result& r, int method, double legacy_status,
                        double legacy_p) {
  if (r.status != TARVIK_OK || r.method != TARVIK_METHOD_EXACT || method == TARVIK_METHOD_MONTE_CARLO ||
      legacy_status != 0 || std::isnan(legacy_p))
    return;
  if (std::fabs(r.pvalue - legacy_p) > 1e-9 * legacy_p)
    fail("%s gave p = %.17g where the legacy entry gave %.17g", call, r.pvalue, legacy_p);
}

}  // namespace tarvik::fuzz
