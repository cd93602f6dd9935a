/*
 * Builds the Controls of a call from the caller's options, field by field in a fixed order. The
 * options are first copied into a zeroed local struct, so a field the caller's struct lacks reads
 * as 0 and leaves the default standing. The first value out of range ends the reading, with that
 * value quoted in the refusal's text.
 */
#include "api/controls.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tarvik::api {
namespace {

// Text past 255 characters is cut but still terminated; the arguments must match the format's
// specifiers.
std::string text(const char* format, auto... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

}  // namespace

// `out` is reset first, so after a refusal it holds defaults plus the fields accepted before the
// bad one.
bool read_controls(const tarvik_options* options, Controls& out, std::string& why) {
  out = Controls{};
  if (!options) return true;
  if (options->size < sizeof(options->size)) {
    why = text("The size of the options - %zu - is less than %zu; set it to sizeof(tarvik_options).",
               options->size, sizeof(options->size));
    return false;
  }
  // Fields past the caller's size keep their defaults (zero).
  tarvik_options o;
  std::memset(&o, 0, sizeof o);
  // The smaller size bounds the copy both ways: a longer struct from the caller loses its tail
  // instead of overrunning `o`.
  std::memcpy(&o, options, std::min(options->size, sizeof o));

  if (o.method != 0) {
    if (o.method != TARVIK_METHOD_EXACT && o.method != TARVIK_METHOD_MONTE_CARLO) {
      why = text("The method - %d - must be 0 (auto), 1 (exact) or 2 (Monte Carlo).", o.method);
      return false;
    }
    out.method = o.method;
  }
  if (o.alternative != TARVIK_TWO_SIDED && o.alternative != TARVIK_LESS &&
      o.alternative != TARVIK_GREATER) {
    why = text("The alternative - %d - must be 0 (two-sided), 1 (less) or 2 (greater).",
               o.alternative);
    return false;
  }
  out.alternative = o.alternative;
  // Negated so that NaN, which fails every comparison, is refused too.
  if (!(o.time_limit >= 0)) {
    why = text("The time limit - %g - must be 0 (none) or a positive number of seconds.",
               o.time_limit);
    return false;
  }
  if (o.time_limit > 0) out.time_limit = o.time_limit;
  if (o.memory_limit != 0) out.memory_limit = o.memory_limit;
  if (o.draws != 0) out.draws = o.draws;
  out.seed = o.seed;
  if (o.confidence_level != 0) {
    if (!(o.confidence_level > 0 && o.confidence_level < 1)) {
      why = text("The confidence level - %g - must lie strictly between 0 and 1.",
                 o.confidence_level);
      return false;
    }
    out.confidence_level = o.confidence_level;
  }
  out.plus_one = o.pvalue_plus_one != 0;
  // NaN differs from 0, so it reaches the range check and fails there.
  if (o.exact_share != 0) {
    if (!(o.exact_share > 0 && o.exact_share <= 1)) {
      why = text("The exact share - %g - must lie in (0, 1].", o.exact_share);
      return false;
    }
    out.exact_share = o.exact_share;
  }
  out.rescale_proportions = o.rescale_proportions != 0;
  out.progress = o.progress;
  out.progress_data = o.progress_data;
  return true;
}

}  // namespace tarvik::api
