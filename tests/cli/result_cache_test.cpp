// The lines a batch run keeps by their text: each distinct text running
// once, its result kept, the least recently used results going first once
// their bytes pass the bound.
#include "batch/result_cache.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tarvik::cli::batch {
namespace {

// Answers a new text at once.
void answer(ResultCache& cache, std::string text, int status, std::string tail) {
  const auto [slot, fresh] = cache.find_or_add(std::move(text));
  ASSERT_TRUE(fresh);
  cache.keep(*slot, status, std::move(tail));
}

// What the cache holds for a text: "status:tail", "running", or "-" when it
// does not know it (it then starts running; forget it again).
std::string held(ResultCache& cache, const std::string& text) {
  const auto [slot, fresh] = cache.find_or_add(std::string(text));
  if (fresh) {
    cache.forget(*slot);
    return "-";
  }
  return slot->done ? std::to_string(slot->status) + ":" + std::string(slot->tail) : "running";
}

TEST(ResultCache, ARunningTextIsFoundUntilItIsAnsweredOrForgotten) {
  ResultCache cache(1 << 20);
  const auto [slot, fresh] = cache.find_or_add("3,1;1,3");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(*slot->text, "3,1;1,3");
  EXPECT_FALSE(slot->done);
  const auto [again, fresh_again] = cache.find_or_add("3,1;1,3");
  EXPECT_FALSE(fresh_again);
  EXPECT_EQ(again, slot);
  EXPECT_EQ(held(cache, "3,1;1,3"), "running");
  EXPECT_EQ(cache.size(), 0u);

  cache.keep(*slot, 1, "tail");
  EXPECT_EQ(held(cache, "3,1;1,3"), "1:tail");
  EXPECT_EQ(cache.size(), 1u);

  const auto [other, other_fresh] = cache.find_or_add("x");
  ASSERT_TRUE(other_fresh);
  cache.forget(*other);
  EXPECT_EQ(held(cache, "x"), "-");
}

TEST(ResultCache, ForgetsTheLeastRecentlyUsedPastItsBound) {
  ResultCache probe(1 << 20);
  answer(probe, "a", 0, "1");
  const std::size_t one = probe.bytes();  // a short text and row

  ResultCache cache(3 * one);
  answer(cache, "a", 0, "A");
  answer(cache, "b", 1, "B");
  answer(cache, "c", 2, "C");
  EXPECT_EQ(held(cache, "a"), "0:A");  // now the most recent
  answer(cache, "d", 0, "D");          // b goes
  EXPECT_EQ(held(cache, "b"), "-");
  EXPECT_EQ(held(cache, "c"), "2:C");
  EXPECT_EQ(held(cache, "a"), "0:A");
  EXPECT_EQ(held(cache, "d"), "0:D");
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.bytes(), 3 * one);

  // A longer row does not fit beside three: c and then a, the least
  // recent, go.
  const std::string longer(100, 'e');
  answer(cache, "e", 0, longer);
  EXPECT_EQ(held(cache, "c"), "-");
  EXPECT_EQ(held(cache, "a"), "-");
  EXPECT_EQ(held(cache, "d"), "0:D");
  EXPECT_EQ(held(cache, "e"), "0:" + longer);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_GT(cache.bytes(), 2 * one + longer.size());
  EXPECT_LE(cache.bytes(), 3 * one);

  answer(cache, "long", 0, std::string(4 * one, 'x'));  // alone past the bound
  EXPECT_EQ(held(cache, "long"), "-");
  EXPECT_EQ(held(cache, "e"), "0:" + longer);
}

TEST(ResultCache, ReusesWhatTheDataAloneDecide) {
  for (int status : {0, 1, 2}) EXPECT_TRUE(reusable(status)) << status;
  // Time, the host's own failures, memory, workspace, a worker's end.
  for (int status : {3, 7, 8, 9, 99}) EXPECT_FALSE(reusable(status)) << status;
}

// The lines of windows that repeat (each line of a window repeating
// `repeats` in `window`) through the policy; returns the pattern of lines
// looked up ('L') and passed by ('-') for `lines` lines.
std::string pattern(CacheUse& use, std::size_t lines, std::size_t repeats, std::size_t window,
                    double micros) {
  std::string seen;
  std::size_t looked = 0;
  for (std::size_t i = 0; i < lines; ++i) {
    if (!use.next()) {
      seen += '-';
      continue;
    }
    seen += 'L';
    use.looked_up(looked++ % window < repeats, micros);
  }
  return seen;
}

// Repeats that save the workers more than the lookups cost keep the cache
// in use; fewer, or cheaper lines, send it to rest, each rest twice the
// last, and a window that pays again ends the resting.
TEST(CacheUse, RestsWhileRepeatsDoNotPayForTheLookups) {
  {
    CacheUse use(4, 1.0);
    EXPECT_EQ(pattern(use, 12, 1, 4, 4.0), std::string(12, 'L'));  // 1 x 4 us >= 4 x 1 us
  }
  {
    CacheUse use(4, 1.0);
    // 1 x 3 us < 4 x 1 us: rests of 16 and 32 lines after the windows.
    EXPECT_EQ(pattern(use, 60, 1, 4, 3.0),
              "LLLL" + std::string(16, '-') + "LLLL" + std::string(32, '-') + "LLLL");
  }
  {
    CacheUse use(4, 1.0);
    EXPECT_EQ(pattern(use, 20, 0, 4, 1000.0), "LLLL" + std::string(16, '-'));
    // The next window pays: the lines go through the cache again, and a
    // window that does not pay rests for the first rest again.
    EXPECT_EQ(pattern(use, 8, 4, 4, 1.0), "LLLLLLLL");
    EXPECT_EQ(pattern(use, 21, 0, 4, 1.0), "LLLL" + std::string(16, '-') + "L");
  }
  {
    // The workers' cost not known yet: half the lines must repeat.
    CacheUse use(4, 1.0);
    EXPECT_EQ(pattern(use, 8, 2, 4, NAN), "LLLLLLLL");
    EXPECT_EQ(pattern(use, 20, 1, 4, NAN), "LLLL" + std::string(16, '-'));
  }
}

}  // namespace
}  // namespace tarvik::cli::batch
