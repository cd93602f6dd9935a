// The caller's records, set to their defaults.
#include <cstring>

#include "api/controls.hpp"
#include "api/native_call.hpp"
#include "tarvik/api.h"

void tarvik_options_init(tarvik_options* options) {
  if (!options) return;
  // Fields not set below stay zero or null.
  std::memset(options, 0, sizeof *options);
  options->size = sizeof *options;
  options->method = TARVIK_METHOD_AUTO;
  options->alternative = TARVIK_TWO_SIDED;
  options->draws = tarvik::api::kDefaultDraws;
  options->confidence_level = tarvik::api::kDefaultConfidence;
  options->exact_share = tarvik::api::kDefaultExactShare;
  options->memory_limit = tarvik::frame::kWorkingMemoryCeiling;
}

// Also sets the size that NativeCall's constructor checks, so a record must pass through here, or
// have its size set by hand, before its first use in a call.
void tarvik_result_init(tarvik_result* result) {
  if (result) tarvik::api::clear_result(*result);
}
