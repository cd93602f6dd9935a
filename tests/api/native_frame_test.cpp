// The frame every native call shares: the records that grow, the options'
// checks, the Monte Carlo blocks and their interval, and the three methods.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "api/answer.hpp"
#include "api/monte_carlo.hpp"
#include "api/native_call.hpp"
#include "kernel/generators.hpp"
#include "tarvik/api.h"

namespace {

using namespace tarvik;

TEST(NativeVersion, FunctionsAgreeWithTheMacros) {
  EXPECT_EQ(tarvik_version_number(), static_cast<unsigned>(TARVIK_VERSION_NUMBER));
  // The packing gives two decimal digits each to minor and patch: 1.2.3 would be 10203. Numbers
  // compare in version order only while minor and patch stay below 100.
  EXPECT_EQ(TARVIK_VERSION_NUMBER,
            TARVIK_VERSION_MAJOR * 10000 + TARVIK_VERSION_MINOR * 100 + TARVIK_VERSION_PATCH);
  const std::string expected = std::to_string(TARVIK_VERSION_MAJOR) + "." +
                               std::to_string(TARVIK_VERSION_MINOR) + "." +
                               std::to_string(TARVIK_VERSION_PATCH);
  EXPECT_EQ(tarvik_version_string(), expected);
}

// The codes are not contiguous, so the table also probes a gap, 2, and a negative number. Both
// must come back as the unknown name, not as a null pointer or a neighbour's name.
TEST(NativeStatus, NamesAndNumbers) {
  const struct {
    int status;
    const char* name;
  } cases[] = {{0, "TARVIK_OK"},        {1, "TARVIK_INVALID_INPUT"}, {7, "TARVIK_TIME_LIMIT"},
               {8, "TARVIK_SIZE_LIMIT"}, {9, "TARVIK_WORKSPACE"},    {10, "TARVIK_CANCELLED"},
               {99, "TARVIK_INTERNAL"}, {2, "TARVIK_UNKNOWN_STATUS"}, {-1, "TARVIK_UNKNOWN_STATUS"}};
  for (const auto& c : cases) EXPECT_STREQ(tarvik_status_name(c.status), c.name) << c.status;
}

// A call of the frame alone, as a test's body would run in it.
int call_with(const tarvik_options* options, tarvik_result* result) {
  // The body writes through call.result(), not through the caller's pointer, so it works unchanged
  // when the caller passes a null or a short record. 2.5 and 0.25 are markers: finding 2.5 in the
  // caller's statistic proves that the body ran, finding NaN that it did not.
  api::NativeCall call(options, result);
  return call.run([&] {
    call.result().statistic = 2.5;
    call.result().pvalue = 0.25;
    return call.finish(TARVIK_OK);
  });
}

TEST(NativeOptions, RefusedValuesNameTheOption) {
  // One field is spoiled per case and the rest keep their defaults, so the message can come from
  // one check alone. The bounds differ in kind: a confidence level of 1 is refused, while an exact
  // share of 1 is allowed. The NaN time limit has its own case because a plain test for below 0 is
  // false for NaN and would let it through.
  const struct {
    void (*set)(tarvik_options&);
    const char* message;
  } cases[] = {
      {[](tarvik_options& o) { o.method = 3; }, "The method - 3 - must be 0 (auto), 1 (exact) or 2 (Monte Carlo)."},
      {[](tarvik_options& o) { o.alternative = -1; }, "The alternative - -1 - must be 0 (two-sided), 1 (less) or 2 (greater)."},
      {[](tarvik_options& o) { o.time_limit = -1; }, "The time limit - -1 - must be 0 (none) or a positive number of seconds."},
      {[](tarvik_options& o) { o.time_limit = NAN; }, "The time limit - nan - must be 0 (none) or a positive number of seconds."},
      {[](tarvik_options& o) { o.confidence_level = 1; }, "The confidence level - 1 - must lie strictly between 0 and 1."},
      {[](tarvik_options& o) { o.exact_share = 1.5; }, "The exact share - 1.5 - must lie in (0, 1]."},
      {[](tarvik_options& o) { o.size = 4; }, "The size of the options - 4 - is less than 8; set it to sizeof(tarvik_options)."},
  };
  for (const auto& c : cases) {
    tarvik_options o;
    tarvik_options_init(&o);
    // The setter has to follow tarvik_options_init, which would otherwise overwrite the spoiled
    // field, the size included.
    c.set(o);
    tarvik_result r;
    tarvik_result_init(&r);
    EXPECT_EQ(call_with(&o, &r), TARVIK_INVALID_INPUT) << c.message;
    EXPECT_EQ(r.status, TARVIK_INVALID_INPUT);
    EXPECT_STREQ(r.message, c.message);
    EXPECT_TRUE(std::isnan(r.statistic)) << "nothing is computed after a refusal";
  }
}

TEST(NativeOptions, ZeroFieldsAndMissingTailsMeanDefaults) {
  api::Controls c;
  std::string why;
  tarvik_options zero;
  std::memset(&zero, 0, sizeof zero);
  // The size is the one field that cannot stay 0: a size below 8 is refused before the other
  // fields count.
  zero.size = sizeof zero;
  ASSERT_TRUE(api::read_controls(&zero, c, why)) << why;
  EXPECT_EQ(c.method, TARVIK_METHOD_AUTO);
  // A limit of 0 means no limit and is held as infinity, so later code can compare the elapsed
  // time with it without a special case.
  EXPECT_TRUE(std::isinf(c.time_limit));
  // 2^30 bytes, the 1024 MiB that the messages about memory quote further down.
  EXPECT_EQ(c.memory_limit, std::uint64_t{1} << 30);
  EXPECT_EQ(c.draws, 10000u);
  EXPECT_EQ(c.confidence_level, 0.99);
  EXPECT_EQ(c.exact_share, 0.5);

  // A caller compiled when the record ended after `alternative`: what lies
  // beyond its size is not read.
  tarvik_options old;
  // Bytes of 0xFF make a double NaN and a signed integer -1. If read_controls looked past the
  // size, it would meet a NaN time limit and refuse the call, so the success below shows that the
  // tail was left alone.
  std::memset(&old, 0xFF, sizeof old);
  // The offset of the first field left out is the size of the shorter record: method and
  // alternative lie within it, time_limit does not.
  old.size = offsetof(tarvik_options, time_limit);
  old.method = TARVIK_METHOD_EXACT;
  old.alternative = TARVIK_LESS;
  ASSERT_TRUE(api::read_controls(&old, c, why)) << why;
  EXPECT_EQ(c.method, TARVIK_METHOD_EXACT);
  EXPECT_EQ(c.alternative, TARVIK_LESS);
  EXPECT_TRUE(std::isinf(c.time_limit));
  EXPECT_EQ(c.draws, 10000u);
  // c still holds the exact method and the less tail from the call before, so finding auto here
  // shows that null options reset the controls and do not leave old values standing.
  ASSERT_TRUE(api::read_controls(nullptr, c, why));
  EXPECT_EQ(c.method, TARVIK_METHOD_AUTO);
}

TEST(NativeResult, WrittenOnlyWithinTheCallersSize) {
  // An older caller's record ends after pvalue; the bytes past it stay.
  std::vector<unsigned char> bytes(sizeof(tarvik_result), 0xAB);
  auto* r = reinterpret_cast<tarvik_result*>(bytes.data());
  const std::size_t size = offsetof(tarvik_result, pvalue_low);
  r->size = size;
  EXPECT_EQ(call_with(nullptr, r), TARVIK_OK);
  // The size belongs to the caller: it must come back as given, not replaced by the library's own
  // sizeof.
  EXPECT_EQ(r->size, size);
  EXPECT_EQ(r->status, TARVIK_OK);
  EXPECT_EQ(r->statistic, 2.5);
  EXPECT_EQ(r->pvalue, 0.25);
  for (std::size_t i = size; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0xAB) << i;

  // Nothing but size is set in tiny, so the test reads back only that field; the refusal itself is
  // taken from the return value.
  tarvik_result tiny;
  tiny.size = 2;
  EXPECT_EQ(call_with(nullptr, &tiny), TARVIK_INVALID_INPUT);
  EXPECT_EQ(tiny.size, 2u);
  // With neither options nor result the call still runs its body, and the status returned is the
  // sole outcome.
  EXPECT_EQ(call_with(nullptr, nullptr), TARVIK_OK);
}

TEST(NativeResult, InitSetsNaNAndZero) {
  tarvik_result r;
  // Bytes of 0x55 form neither a NaN nor a zero, so a field that init forgot would fail its check
  // below.
  std::memset(&r, 0x55, sizeof r);
  tarvik_result_init(&r);
  EXPECT_EQ(r.size, sizeof r);
  EXPECT_TRUE(std::isnan(r.pvalue));
  EXPECT_TRUE(std::isnan(r.median));
  EXPECT_EQ(r.draws, 0u);
  EXPECT_EQ(r.elapsed, 0);
  EXPECT_STREQ(r.note, "");
  EXPECT_STREQ(r.message, "");
}

// --- Monte Carlo -------------------------------------------------------------

// A draw that reaches every tail with probability 0.3, and the less tail
// alone with 0.2 more.
unsigned biased_draw(kernel::Generators& g, frame::Budget&) {
  // One uniform number decides the whole draw: 0.2 reaches every tail, 0.4 the less tail alone,
  // 0.7 none. The expected shares are therefore 0.5 for less and 0.3 for greater and for
  // two-sided.
  const double u = kernel::uniform_draw(g);
  if (u < 0.3) return api::kEveryTail;
  return u < 0.5 ? api::kLessTail : 0u;
}

TEST(NativeMonteCarlo, BlocksDependOnlyOnTheSeedAndTheirIndex) {
  frame::Budget budget(INFINITY, 1 << 20);
  // 2500 draws are two full blocks of 1024 and 452 draws of a third, which is why the replay below
  // runs 452 times.
  const api::DrawCount whole = api::draw_blocks(2500, 77, budget, biased_draw);
  EXPECT_EQ(whole.draws, 2500u);
  const api::DrawCount first = api::draw_blocks(2048, 77, budget, biased_draw);
  // The third block replayed on its own from its stream.
  kernel::Generators g;
  // Block indices start at 0, so 2 names the third block. Its stream comes from the seed and the
  // index alone; the two blocks before it need not be drawn first.
  api::seed_block(g, 77, 2);
  std::uint64_t reached = 0;
  for (int i = 0; i < 452; ++i) reached += (biased_draw(g, budget) & api::kTwoSidedTail) != 0;
  EXPECT_EQ(whole.reached[TARVIK_TWO_SIDED], first.reached[TARVIK_TWO_SIDED] + reached);
  // These two relations hold draw by draw, not just on average: the one mask that marks the
  // two-sided tail marks the other two as well, and nothing else marks greater.
  EXPECT_GE(whole.reached[TARVIK_LESS], whole.reached[TARVIK_TWO_SIDED]);
  EXPECT_EQ(whole.reached[TARVIK_GREATER], whole.reached[TARVIK_TWO_SIDED]);
  const api::DrawCount other = api::draw_blocks(2500, 78, budget, biased_draw);
  EXPECT_NE(other.reached, whole.reached);
  // Streams differ between blocks.
  EXPECT_NE(api::block_seed(77, 0), api::block_seed(77, 1));
}

TEST(NativeMonteCarlo, ClopperPearsonLimits) {
  // Hand-computed: b = 0 gives (0, 1 - (alpha/2)^(1/m)); b = m gives
  // ((alpha/2)^(1/m), 1); 5 of 10 at 95% is (0.187086, 0.812914).
  auto [low0, high0] = api::clopper_pearson(0, 10, 0.95);
  // The closed ends are compared for equality: with no exceedance the lower limit is 0 itself, and
  // with all draws exceeding the upper limit is 1 itself. For 10 draws at 95% the other ends are
  // about 0.3085 and 0.6915.
  EXPECT_EQ(low0, 0);
  EXPECT_NEAR(high0, 1 - std::pow(0.025, 0.1), 1e-14);
  auto [low1, high1] = api::clopper_pearson(10, 10, 0.95);
  EXPECT_NEAR(low1, std::pow(0.025, 0.1), 1e-14);
  EXPECT_EQ(high1, 1);
  auto [low5, high5] = api::clopper_pearson(5, 10, 0.95);
  EXPECT_NEAR(low5, 0.187086, 1e-6);
  EXPECT_NEAR(high5, 0.812914, 1e-6);
  // Three exceedances in a million, an estimate of 3e-6: the limits must stay apart on both sides
  // of it, and the lower one must not collapse to 0.
  auto [low_big, high_big] = api::clopper_pearson(3, 1000000, 0.99);
  EXPECT_GT(low_big, 0);
  EXPECT_LT(low_big, 3e-6);
  EXPECT_GT(high_big, 3e-6);
  EXPECT_LT(high_big, 1.2e-5);
}

// A draw of a million steps that counts them on the budget, as a long
// draw must.
unsigned long_draw(kernel::Generators& g, frame::Budget& budget) {
  for (int step = 0; step < 1000000; ++step) {
    // A true tick means stop. The 0 returned is no outcome of the draw, so the block that contains
    // it must not be counted.
    if (budget.tick()) return 0;
  }
  return kernel::uniform_draw(g) < 0.5 ? api::kEveryTail : 0u;
}

TEST(NativeMonteCarlo, TheTimeLimitHoldsWithinADrawAndCountsWholeBlocks) {
  frame::Budget budget(0.02, 1 << 20);
  // About 10^12 steps in total, far more than 0.02 s allows. A clock read only between blocks
  // would first have to get through 1024 draws of a million steps.
  const api::DrawCount count = api::draw_blocks(1u << 20, 1, budget, long_draw);
  EXPECT_EQ(count.end, frame::End::time_limit);
  // A count of 0 passes too: the rule is that partial blocks are dropped, not that some block was
  // finished.
  EXPECT_EQ(count.draws % api::kBlockDraws, 0u);
  EXPECT_LT(count.draws, 1u << 20);
  EXPECT_LT(budget.elapsed(), 2.0);
}

// --- The three methods -------------------------------------------------------

struct FakeTest {
  // How the exact search pretends to end. An empty FakeTest{} leaves the default ending, which
  // answer takes as a completed search.
  frame::Ending exact_end;
  double exact_p = 0.125;

  int operator()(const tarvik_options* options, tarvik_result* result) const {
    api::NativeCall call(options, result);
    return call.run([&] {
      // The statistic is set before answer chooses a method, so it is meant to survive a fallback.
      call.result().statistic = 1;
      return api::answer(
          call,
          [&](frame::Budget&) {
            // The fields are filled before the ending is returned, even when that ending is a
            // failure. This lets the fallback test see whether leftovers of the exact search leak
            // into a Monte Carlo answer.
            call.result().pvalue = exact_p;
            call.result().subtrees_accepted = 42;
            return exact_end;
          },
          [] { return biased_draw; }, true);
    });
  }
};

TEST(NativeMethods, ExactAnswersWithItsOwnInterval) {
  tarvik_result r;
  tarvik_result_init(&r);
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = TARVIK_METHOD_EXACT;
  EXPECT_EQ(FakeTest{}(&o, &r), TARVIK_OK);
  EXPECT_EQ(r.method, TARVIK_METHOD_EXACT);
  EXPECT_EQ(r.pvalue, 0.125);
  // An exact p-value carries no sampling error, so both limits equal it.
  EXPECT_EQ(r.pvalue_low, 0.125);
  EXPECT_EQ(r.pvalue_high, 0.125);
  EXPECT_EQ(r.draws, 0u);
}

TEST(NativeMethods, AutoFallsBackAndSaysWhy) {
  // The endings cover time, memory and a refusal. 3 x 2^30 bytes print as 3072 MiB against the
  // default limit of 1024. In the refusal the %d becomes 1000, and the note drops the text after
  // the first sentence along with the newline.
  const struct {
    frame::Ending end;
    const char* note;
  } cases[] = {
      {frame::Ending::time_limit(4.0), "the exact search passed its share of the time limit after 4.0 s"},
      {frame::Ending::memory(std::uint64_t{3} << 30),
       "the exact search needed 3072 MiB, more than the memory limit of 1024 MiB"},
      {frame::Ending::refused(8, "Node stacksize exceeds maximum size: %d.  Job aborted\n", 1000),
       "the exact search could not answer: Node stacksize exceeds maximum size: 1000."},
  };
  for (const auto& c : cases) {
    tarvik_result r;
    tarvik_result_init(&r);
    tarvik_options o;
    tarvik_options_init(&o);
    // Not a multiple of 1024: a run that no limit stops also counts its last, shorter block.
    o.draws = 3000;
    EXPECT_EQ(FakeTest{c.end}(&o, &r), TARVIK_OK) << r.message;
    EXPECT_EQ(r.method, TARVIK_METHOD_MONTE_CARLO);
    EXPECT_STREQ(r.note, c.note);
    EXPECT_EQ(r.draws, 3000u);
    EXPECT_EQ(r.pvalue, r.estimate);
    EXPECT_EQ(r.estimate, static_cast<double>(r.exceedances) / 3000);
    // Strict on both sides because the count lies between 0 and 3000, near 900 for this draw.
    EXPECT_LT(r.pvalue_low, r.pvalue);
    EXPECT_GT(r.pvalue_high, r.pvalue);
    EXPECT_GT(r.pvalue_less, r.pvalue_two_sided);
    EXPECT_TRUE(std::isnan(r.subtrees_accepted)) << "the exact search's fields are dropped";
    EXPECT_EQ(r.statistic, 1);
  }
}

TEST(NativeMethods, ExactStopsAreStatusesThatSayWhatToDo) {
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = TARVIK_METHOD_EXACT;
  o.time_limit = 2;
  // One record serves three calls without a new init, so each call must replace the status and
  // message of the one before.
  tarvik_result r;
  tarvik_result_init(&r);
  EXPECT_EQ(FakeTest{frame::Ending::time_limit(2.01)}(&o, &r), TARVIK_TIME_LIMIT);
  EXPECT_STREQ(r.message,
               "The exact search passed the time limit of 2 seconds (after 2.01 seconds); the "
               "Monte Carlo method, the auto method or a longer time limit would answer.");
  EXPECT_EQ(FakeTest{frame::Ending::memory(std::uint64_t{2} << 30)}(&o, &r), TARVIK_SIZE_LIMIT);
  EXPECT_STREQ(r.message,
               "The exact search needs 2048 MiB, more than the memory limit of 1024 MiB; the Monte "
               "Carlo method, the auto method or a larger memory limit would answer.");
  // A refusal with code 1 becomes invalid input and its text stands as the message, without the
  // advice on other methods that the two limits give.
  EXPECT_EQ(FakeTest{frame::Ending::refused(1, "The statistic option - %d - must be 1.", 3)}(&o, &r),
            TARVIK_INVALID_INPUT);
  EXPECT_STREQ(r.message, "The statistic option - 3 - must be 1.");
}

TEST(NativeMethods, PlusOneAndTheConfidenceLevel) {
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = TARVIK_METHOD_MONTE_CARLO;
  o.draws = 500;
  o.seed = 9;
  o.pvalue_plus_one = 1;
  o.confidence_level = 0.9;
  tarvik_result r;
  tarvik_result_init(&r);
  ASSERT_EQ(FakeTest{}(&o, &r), TARVIK_OK);
  // (b + 1) / (m + 1): with 150 exceedances in 500 draws it gives 151 / 501, about 0.3014 in place
  // of 0.3, and it cannot be 0.
  EXPECT_EQ(r.pvalue, (static_cast<double>(r.exceedances) + 1) / 501);
  EXPECT_EQ(r.confidence_level, 0.9);
  // The interval is built from the raw count of 500 draws; the plus-one moves the p-value alone.
  const auto [low, high] = api::clopper_pearson(r.exceedances, 500, 0.9);
  EXPECT_EQ(r.pvalue_low, low);
  EXPECT_EQ(r.pvalue_high, high);
  tarvik_result again;
  tarvik_result_init(&again);
  ASSERT_EQ(FakeTest{}(&o, &again), TARVIK_OK);
  EXPECT_EQ(again.exceedances, r.exceedances) << "the seed fixes the draws";
}

int cancel_at_once(void* data, double fraction) {
  *static_cast<double*>(data) = fraction;
  return 1;
}

TEST(NativeMethods, AProgressCallbackCancels) {
  // Outside the range of a fraction, so a value of at least 0 below proves that the callback was
  // called.
  double seen = -2;
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = TARVIK_METHOD_MONTE_CARLO;
  // So many draws that the run is still going at the first progress report.
  o.draws = 1u << 30;
  o.progress = cancel_at_once;
  o.progress_data = &seen;
  tarvik_result r;
  tarvik_result_init(&r);
  EXPECT_EQ(FakeTest{}(&o, &r), TARVIK_CANCELLED);
  EXPECT_GE(seen, 0);
  EXPECT_LT(seen, 1);
  // rfind with position 0 tests for a prefix; the elapsed time that follows varies from run to
  // run.
  EXPECT_EQ(std::string(r.message).rfind("The progress callback cancelled the call after ", 0), 0u);
}

}  // namespace
