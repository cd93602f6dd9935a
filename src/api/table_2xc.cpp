// The native test of a statistic of a 2 x c table.
#include "api/native_call.hpp"
#include "tarvik/api.h"

using namespace tarvik;

int tarvik_table_2xc(const double* /*table*/, size_t /*columns*/, int /*statistic*/,
                     const double* /*scores*/, double /*centre*/, const tarvik_options* options,
                     tarvik_result* result) {
  api::NativeCall call(options, result);
  return call.run([&] { return call.refuse(TARVIK_INTERNAL, "Not built yet."); });
}
