// The native two-sample Kolmogorov-Smirnov test.
#include "api/native_call.hpp"
#include "tarvik/api.h"

using namespace tarvik;

int tarvik_ks_2samp(const double* /*x*/, size_t /*nx*/, const double* /*y*/, size_t /*ny*/,
                    const tarvik_options* options, tarvik_result* result) {
  api::NativeCall call(options, result);
  return call.run([&] { return call.refuse(TARVIK_INTERNAL, "Not built yet."); });
}
