// The library keeps working after a failure: within one process, a call that
// times out, one refused for bad input and one whose memory cannot be had
// each leave nothing behind that changes the next ordinary call.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "support/library.hpp"
#include "tarvik.h"

namespace {

using tarvik::testing::StatusArgs;

// {1, 2, 3} against {4, 5, 6}: 20 arrangements, one at or below W = 6.
void expect_ordinary_mann_whitney() {
  const double x[] = {1, 2, 3}, y[] = {4, 5, 6}, n = 3, visit_all = 0;
  double results[4] = {}, budget[2] = {10, 0};
  StatusArgs s;
  mw_exact(x, y, &n, &n, &visit_all, results, budget, &s.status, s.message.data());
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.text(), "");
  EXPECT_EQ(results[0], 6);
  EXPECT_EQ(results[1], 1.0 / 20);
  EXPECT_EQ(results[2], 1);
}

// The 2 x 2 table (3, 1; 1, 3): p = 34/70 of the tables with its margins.
struct FisherCall {
  double status = -1, observed = 0, p_value = 0;
  int rc = -1;
  std::string message;
};

// fexact on a square table of `n` rows, given column by column, with an
// expected-count threshold (0: the exact test) and a work block of
// `workspace` units of 4 bytes.
FisherCall fisher(const double* table, double n, double expected, double workspace) {
  const double percent = 80, minimum = 1;
  double budget[2] = {10, 0};
  StatusArgs s;
  FisherCall out;
  out.rc = fexact(&n, &n, table, &n, &expected, &percent, &minimum, &out.observed, &out.p_value,
                  &workspace, budget, nullptr, &s.status, s.message.data());
  out.status = s.status;
  out.message = s.text();
  return out;
}

FisherCall fisher_2x2(double workspace) {
  const double table[] = {3, 1, 1, 3};
  return fisher(table, 2, 0, workspace);
}

void expect_ordinary_fisher() {
  const FisherCall f = fisher_2x2(200000);
  EXPECT_EQ(f.rc, 0);
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.message, "");
  EXPECT_NEAR(f.p_value, 34.0 / 70, 1e-9);
}

TEST(Recovery, AfterATimeOut) {
  const double x[] = {1, 2, 3}, y[] = {4, 5, 6}, n = 3, visit_all = 1;
  double results[4] = {}, budget[2] = {-1, 0};
  StatusArgs s;
  mw_exact(x, y, &n, &n, &visit_all, results, budget, &s.status, s.message.data());
  ASSERT_EQ(s.status, 7);
  expect_ordinary_mann_whitney();

  const double k = 3, observed[] = {7, 3, 0}, proportions[] = {0.5, 0.3, 0.2};
  double gof[3] = {}, no_time[2] = {-1, 0};
  StatusArgs t;
  chisq_exact(observed, proportions, &k, gof, no_time, &t.status, t.message.data());
  ASSERT_EQ(t.status, 7);
  expect_ordinary_fisher();
}

TEST(Recovery, AfterARefusal) {
  const double x[] = {1}, negative = -4, one = 1, visit_all = 0;
  double results[4] = {}, budget[2] = {10, 0};
  StatusArgs s;
  mw_exact(x, x, &negative, &one, &visit_all, results, budget, &s.status, s.message.data());
  ASSERT_EQ(s.status, 1);
  expect_ordinary_mann_whitney();

  const double all_zero[] = {0, 0, 0, 0}, two = 2, expected = 0, percent = 80, minimum = 1;
  const double workspace = 200000;
  double observed = 0, p = 0, fbudget[2] = {10, 0};
  StatusArgs f;
  ASSERT_EQ(fexact(&two, &two, all_zero, &two, &expected, &percent, &minimum, &observed, &p,
                   &workspace, fbudget, nullptr, &f.status, f.message.data()),
            1);
  ASSERT_EQ(f.status, 1);
  expect_ordinary_fisher();
}

#if defined(__SANITIZE_ADDRESS__)
#define TARVIK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVIK_UNDER_ASAN 1
#endif
#endif

#ifndef TARVIK_UNDER_ASAN
// The chi-square approximation of fexact (a 3 x 3 table with an
// expected-count threshold) works in the caller's work block.
FisherCall fisher_in_a_work_block(double workspace) {
  const double table[] = {3, 1, 2, 1, 3, 1, 2, 1, 3};
  return fisher(table, 3, 5, workspace);
}

// In a child process, under a 512 MiB address-space limit: a 2 GiB work
// block for fexact and a band of 768 MiB for psmirnov2x (below the
// library's 1 GiB ceiling, so it is asked for) cannot be had, then ordinary
// calls succeed. The exit code tells which step went wrong; the alarm ends
// a child whose allocation did succeed (the walk would take days).
[[noreturn]] void fail_to_allocate_then_recover() {
  alarm(60);
  const rlim_t limit = rlim_t{1} << 29;
  const rlimit as{limit, limit};
  if (setrlimit(RLIMIT_AS, &as) != 0) std::exit(2);
  const FisherCall big = fisher_in_a_work_block(536870912);
  if (big.status != 8 || big.rc != 1 || big.message != "Maximum memory allocation.") std::exit(3);
  const FisherCall small = fisher_2x2(200000);
  if (small.status != 0 || small.rc != 0 || std::abs(small.p_value - 34.0 / 70) > 1e-9) std::exit(4);

  const double half = 0.5, huge = 67108864;
  double p = 0;
  psmirnov2x(&half, &huge, &huge, &p);
  if (!std::isnan(p)) std::exit(5);
  // m = n = 2: P(D < 1) = 1 - 2 / C(4, 2).
  const double one = 1, two = 2;
  psmirnov2x(&one, &two, &two, &p);
  if (std::abs(p - 2.0 / 3) > 1e-15) std::exit(6);
  std::exit(0);
}

#endif

// A limit on the address space makes a large work block impossible to get;
// the sanitizers reserve terabytes of address space, so this needs a plain
// build. The child process keeps the limit away from the other tests.
TEST(RecoveryDeathTest, AfterMemoryCouldNotBeHad) {
#ifdef TARVIK_UNDER_ASAN
  GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(fail_to_allocate_then_recover(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
