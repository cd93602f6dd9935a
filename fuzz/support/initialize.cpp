// Set-up shared by every target, under libFuzzer and in replay alike.
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // Fisher's exact test prints its error texts to standard output; thousands
  // of them per second would drown the fuzzer's own report.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
  return 0;
}
