// The native goodness-of-fit test.
#include "api/native_call.hpp"
#include "tarvik/api.h"

using namespace tarvik;

int tarvik_chisquare(const double* /*observed*/, const double* /*proportions*/, size_t /*k*/,
                     const tarvik_options* options, tarvik_result* result) {
  api::NativeCall call(options, result);
  return call.run([&] { return call.refuse(TARVIK_INTERNAL, "Not built yet."); });
}
