/*
 * Checks how a call reports its outcome to the caller. A Call is built over the caller's status
 * and message buffer and clears the library's own status; later errors are set there and
 * copy_out() delivers them. A refusal takes the other path, writing straight to the caller's
 * arguments and leaving the library status at 0. The clock is tested here too.
 */
#include "frame/call.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "frame/clock.hpp"
#include "frame/state.hpp"
#include "support/library.hpp"

namespace {

using namespace tarvik;
using tarvik::testing::StatusArgs;

// The library status outlives a single call, so it is reset before each test to keep one test's
// error out of the next.
class Frame : public ::testing::Test {
 protected:
  void SetUp() override { tarvik::testing::reset_library(); }
};

TEST_F(Frame, StartingACallClearsAnEarlierError) {
  frame::set_status(7, "earlier %s", "failure");
  StatusArgs args;
  frame::Call call(&args.status, args.message.data());
  EXPECT_EQ(frame::status_code(), 0);
  EXPECT_STREQ(frame::status_message(), "");
  call.copy_out();
  EXPECT_EQ(args.text(), "");  // success delivers the empty text
  EXPECT_EQ(args.status, 0);
}

TEST_F(Frame, SuccessLeavesTheCallersStatusUnlessAlwaysStored) {
  StatusArgs args;
  args.status = 42;
  frame::Call call(&args.status, args.message.data());
  call.copy_out();
  EXPECT_EQ(args.status, 42);
  call.copy_out(/*always_status=*/true);
  EXPECT_EQ(args.status, 0);
}

TEST_F(Frame, RefusalWritesOnlyTheCallersArguments) {
  StatusArgs args;
  frame::Call call(&args.status, args.message.data());
  // The count goes in as a double and prints with six decimals, while the limit prints as an
  // integer. The return value is 0 even though the caller's status becomes 8.
  EXPECT_EQ(call.refuse(frame::kStatusLimit, frame::msg::kElementsExceedAsDouble, 1001.0, 1000), 0);
  EXPECT_EQ(args.status, 8);
  EXPECT_EQ(args.text(), "The number of elements - 1001.000000 - exceeds 1000.");
  EXPECT_EQ(frame::status_code(), 0);  // the library status is not used
  EXPECT_STREQ(frame::status_message(), "");
}

TEST_F(Frame, NegativeSizeIsRefusedWithStatusOne) {
  StatusArgs args;
  frame::Call call(&args.status, args.message.data());
  call.refuse_negative("categories", -3);
  EXPECT_EQ(args.status, 1);
  EXPECT_EQ(args.text(), "The number of categories - -3 - is negative.");
}

TEST_F(Frame, LongMessagesAreCutToTheBuffer) {
  StatusArgs args;
  frame::Call call(&args.status, args.message.data());
  const std::string long_text(5000, 'x');
  frame::set_status(8, "%s", long_text.c_str());
  call.copy_out();
  // 5000 characters are cut to 1023, which leaves room for the terminating null in 1024 bytes.
  EXPECT_EQ(args.text(), std::string(1023, 'x'));
  EXPECT_EQ(args.status, 8);
}

TEST_F(Frame, GuardTurnsAnAllocationFailureIntoStatus8) {
  StatusArgs args;
  frame::Call call(&args.status, args.message.data());
  frame::guarded(call, []() -> int { throw std::bad_alloc(); });
  EXPECT_EQ(args.status, 8);
  EXPECT_EQ(args.text(), "Memory allocation failed.  Job aborted\n");
}

TEST(Clock, IsMonotonicAndStartsNearLoad) {
  const auto first = frame::clock_ticks();
  const auto second = frame::clock_ticks();
  EXPECT_LE(first, second);
  EXPECT_GE(first, 0);
  // At 1000 ticks a second, 2^31 ticks are about 24.8 days, so a clock counting from a distant
  // epoch would fail.
  EXPECT_LT(first, std::int64_t{1} << 31);
}

}  // namespace
