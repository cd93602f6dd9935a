// The budget every engine is handed, in both of its modes.
#include "frame/budget.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "frame/clock.hpp"

namespace {

using namespace tarvik::frame;

// The record holds the limit in seconds, then the start in clock ticks. start() writes the second
// slot of the caller's own array, so the test can read the stamp back and bound it by the clock.
TEST(Budget, TheLegacyRecordKeepsItsArithmetic) {
  double record[2] = {-1, 0};
  Budget budget(record);
  budget.start();
  EXPECT_GE(record[1], 0);
  EXPECT_LE(record[1], static_cast<double>(clock_ticks()));
  // A negative limit fails the first check, and the end is latched.
  EXPECT_TRUE(budget.check());
  EXPECT_EQ(budget.end(), End::time_limit);
  EXPECT_TRUE(budget.tick());
  const Ending ending = budget.ending();
  EXPECT_EQ(ending.end, End::time_limit);
  EXPECT_GE(ending.elapsed, 0);

  // A start ticks value far in the past: elapsed is (ticks - start) / 1000.
  double old[2] = {5, -10000};
  // With start() never called, the given start stands: elapsed is at least (0 + 10000) / 1000 = 10
  // seconds, past the limit of 5.
  Budget late(old);
  EXPECT_GE(late.elapsed(), 10.0);
  EXPECT_TRUE(late.exceeded());
  EXPECT_EQ(late.end(), End::complete) << "exceeded() reads without latching";
}

TEST(Budget, AZeroLimitPassesUntilATickHasPassed) {
  // A start 1000 ticks ahead makes elapsed about -1 second, which leaves time for the check to run
  // before elapsed reaches 0.
  double record[2] = {0, static_cast<double>(clock_ticks()) + 1000};  // a start ahead
  Budget budget(record);
  EXPECT_FALSE(budget.check()) << "elapsed below 0 is not above 0";
  record[1] = static_cast<double>(clock_ticks()) - 1;
  Budget later(record);
  EXPECT_TRUE(later.check());
}

TEST(Budget, APacedCheckReadsAtTheFirstAndEveryNthCheck) {
  double record[2] = {100, static_cast<double>(clock_ticks())};
  Budget budget(record);
  PacedCheck paced(budget, 3);
  EXPECT_FALSE(paced.check());
  // Moving the start back 200000 ticks adds 200 seconds against a limit of 100. With a period of 3
  // the clock is read at checks 1 and 4, so the two checks between still pass.
  record[1] -= 200000;  // the limit has passed from now on: seen at the third check after
  EXPECT_FALSE(paced.check());
  EXPECT_FALSE(paced.check());
  EXPECT_TRUE(paced.check());
  // Elapsed is back under the limit here, so a true result can come only from the remembered stop.
  record[1] += 200000;
  EXPECT_TRUE(paced.check()) << "once stopped it stays so";

  double spent[2] = {-1, 0};
  Budget gone(spent);
  PacedCheck first(gone, 1000);
  EXPECT_TRUE(first.check()) << "a negative limit fails the very first check";
}

TEST(Budget, NativeLimitsAndShares) {
  Budget none(INFINITY, 1 << 20);
  EXPECT_FALSE(none.check());
  for (int i = 0; i < 200000; ++i) ASSERT_FALSE(none.tick());
  EXPECT_EQ(none.memory_ceiling(), 1u << 20);
  EXPECT_EQ(none.ending().end, End::complete);

  Budget gone(-1, 1 << 20);
  EXPECT_TRUE(gone.tick()) << "the first tick reads the clock";
  // The share scales the limit, 8 * 0.5 = 4, and starts out unstopped.
  Budget half = Budget(8, 1 << 20).share(0.5);
  EXPECT_EQ(half.limit(), 4);
  EXPECT_FALSE(half.stopped());
}

int stop_now(void* calls, double) {
  ++*static_cast<int*>(calls);
  return 1;
}

TEST(Budget, TheProgressCallbackCancelsOnceDue) {
  int calls = 0;
  Budget budget(INFINITY, 1 << 20, stop_now, &calls);
  EXPECT_FALSE(budget.check()) << "not due at the start";
  EXPECT_EQ(calls, 0);
  // The time limit is infinite, so only the callback's nonzero return can end this loop.
  while (!budget.check()) {
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(budget.end(), End::cancelled);
  EXPECT_GE(budget.stopped_at(), Budget::kProgressInterval);
  EXPECT_TRUE(budget.check());
  EXPECT_EQ(calls, 1) << "a stopped budget does not call again";
}

TEST(Ending, RefusalsFormatTheirText) {
  const Ending e = Ending::refused(8, "The number of cells - %d - exceeds %d.", 1001, 1000);
  EXPECT_EQ(e.end, End::refused);
  EXPECT_EQ(e.code, 8);
  EXPECT_EQ(e.message, "The number of cells - 1001 - exceeds 1000.");
  EXPECT_FALSE(e.complete());
  EXPECT_EQ(Ending::memory(77).needed_bytes, 77u);
}

}  // namespace
