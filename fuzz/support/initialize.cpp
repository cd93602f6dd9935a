// Set-up shared by every target, under libFuzzer and in replay alike.
#include <cstdio>

// A work block the caller's contract allows may be larger than the machine
// grants; under AddressSanitizer it must then come back as null, for the
// library to report, instead of ending the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // Fisher's exact test prints its error texts to standard output; thousands
  // of them per second would drown the fuzzer's own report.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
  return 0;
}
