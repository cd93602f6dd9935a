// A stand-in for libtarvik whose tarvik_fisher_exact misbehaves on cue, to
// show how a batch run survives a worker that dies or hangs: a table whose
// first count is 13 aborts the process, 17 never returns; any other table
// answers p = first count / 100. Each call says so on standard error, so a
// test can count the lines that ran. It exports no tarvik_version_string,
// as a library older than the version functions.
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "tarvik/api.h"

extern "C" __attribute__((visibility("default"))) int tarvik_fisher_exact(
    const double* table, size_t, size_t, const tarvik_options*, tarvik_result* r) {
  constexpr char kCalled[] = "tarvik_fisher_exact called\n";
  const ssize_t ignored = ::write(STDERR_FILENO, kCalled, sizeof kCalled - 1);
  (void)ignored;
  if (table[0] == 13) std::abort();
  if (table[0] == 17) {
    for (int i = 0; i < 60; ++i) ::sleep(1);
  }
  r->status = TARVIK_OK;
  r->method = TARVIK_METHOD_EXACT;
  r->statistic = 0.5;
  r->pvalue = r->pvalue_low = r->pvalue_high = table[0] / 100;
  r->table_probability = 0.25;
  r->note[0] = '\0';
  r->message[0] = '\0';
  return TARVIK_OK;
}
