// The native Fisher's exact test, on one table and on many 2 x 2 tables.
#include "api/native_call.hpp"
#include "tarvik/api.h"

using namespace tarvik;

int tarvik_fisher_exact(const double* /*table*/, size_t /*rows*/, size_t /*columns*/,
                        const tarvik_options* options, tarvik_result* result) {
  api::NativeCall call(options, result);
  return call.run([&] { return call.refuse(TARVIK_INTERNAL, "Not built yet."); });
}

int tarvik_fisher_exact_2x2_many(const double* /*tables*/, size_t /*count*/,
                                 const tarvik_options* options, double* /*statistics*/,
                                 double* /*pvalues*/, tarvik_result* result) {
  api::NativeCall call(options, result);
  return call.run([&] { return call.refuse(TARVIK_INTERNAL, "Not built yet."); });
}
