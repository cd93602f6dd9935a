// The native Brown-Mood median test.
#include "api/native_call.hpp"
#include "tarvik/api.h"

using namespace tarvik;

int tarvik_median_test(const double* /*data*/, const size_t* /*group_sizes*/, size_t /*k*/,
                       int /*ties*/, double* /*table*/, const tarvik_options* options,
                       tarvik_result* result) {
  api::NativeCall call(options, result);
  return call.run([&] { return call.refuse(TARVIK_INTERNAL, "Not built yet."); });
}
