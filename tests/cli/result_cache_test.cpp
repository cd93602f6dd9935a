// The results a batch run keeps for lines that repeat: by text, the least
// recently used going first once their bytes pass the bound.
#include "batch/result_cache.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::cli::batch {
namespace {

// The tail kept for `text`, or "-" for none.
std::string kept(ResultCache& cache, const std::string& text) {
  const ResultCache::Result* result = cache.find(text);
  return result ? std::to_string(result->status) + ":" + result->tail : "-";
}

TEST(ResultCache, ForgetsTheLeastRecentlyUsedPastItsBound) {
  ResultCache probe(1 << 20);
  probe.store("a", {0, "1"});
  const std::size_t one = probe.bytes();  // the cost of a one-letter text and row

  ResultCache cache(3 * one);
  cache.store("a", {0, "A"});
  cache.store("b", {1, "B"});
  cache.store("c", {2, "C"});
  EXPECT_EQ(kept(cache, "a"), "0:A");  // now the most recent
  cache.store("d", {0, "D"});          // b goes
  EXPECT_EQ(kept(cache, "b"), "-");
  EXPECT_EQ(kept(cache, "c"), "2:C");
  EXPECT_EQ(kept(cache, "a"), "0:A");
  EXPECT_EQ(kept(cache, "d"), "0:D");
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_LE(cache.bytes(), 3 * one);

  // Replaced by a row one byte longer, c no longer fits beside a and d: a,
  // the less recent of them, goes.
  cache.store("c", {0, "C2"});
  EXPECT_EQ(kept(cache, "c"), "0:C2");
  EXPECT_EQ(kept(cache, "a"), "-");
  EXPECT_EQ(kept(cache, "d"), "0:D");
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.bytes(), 2 * one + 1);

  cache.store("long", {0, std::string(4 * one, 'x')});  // alone past the bound
  EXPECT_EQ(kept(cache, "long"), "-");
  EXPECT_EQ(kept(cache, "c"), "0:C2");
}

TEST(ResultCache, BoundZeroKeepsNothing) {
  ResultCache cache(0);
  cache.store("a", {0, "A"});
  EXPECT_EQ(kept(cache, "a"), "-");
  EXPECT_EQ(cache.bytes(), 0u);
}

TEST(ResultCache, ReusesWhatTheDataAloneDecide) {
  for (int status : {0, 1, 2}) EXPECT_TRUE(reusable(status)) << status;
  // Time, the host's own failures, memory, workspace, a worker's end.
  for (int status : {3, 7, 8, 9, 99}) EXPECT_FALSE(reusable(status)) << status;
}

}  // namespace
}  // namespace tarvik::cli::batch
