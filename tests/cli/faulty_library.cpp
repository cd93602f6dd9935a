// A stand-in for libtarvik whose fexact misbehaves on cue, to show how a
// batch run survives a worker that dies or hangs: a table whose first count
// is 13 aborts the process, 17 never returns, 19 meets the Fisher family's
// fixed time check; any other table answers. Each
// call says so on standard output (a batch worker's standard error), so a
// test can count the lines that ran.
#include <unistd.h>

#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int fexact(
    const double*, const double*, const double* table, const double*, const double*, const double*,
    const double*, double* observed, double* p_value, const double*, double*, const double*,
    double* status, char* message) {
  constexpr char kCalled[] = "fexact called\n";
  const ssize_t ignored = ::write(STDOUT_FILENO, kCalled, sizeof kCalled - 1);
  (void)ignored;
  if (table[0] == 13) std::abort();
  if (table[0] == 17) {
    for (int i = 0; i < 60; ++i) ::sleep(1);
  }
  if (table[0] == 19) {
    constexpr char kFixedCheck[] = "Maximum time exceeded";
    for (std::size_t i = 0; i < sizeof kFixedCheck; ++i) message[i] = kFixedCheck[i];
    *status = 7;
    return 0;
  }
  *observed = 0.5;
  *p_value = table[0] / 100;
  *status = 0;
  message[0] = '\0';
  return 0;
}
