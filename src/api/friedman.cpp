// The native Friedman test.
#include "api/native_call.hpp"
#include "tarvik/api.h"

using namespace tarvik;

int tarvik_friedman(const double* /*data*/, size_t /*blocks*/, size_t /*treatments*/,
                    const tarvik_options* options, tarvik_result* result) {
  api::NativeCall call(options, result);
  return call.run([&] { return call.refuse(TARVIK_INTERNAL, "Not built yet."); });
}
