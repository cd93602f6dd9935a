#include "result_cache.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik::cli::batch {

bool reusable(int status) { return status == 0 || status == 1 || status == 2; }

namespace {

// The table's node: its link, key, slot and kept hash.
constexpr std::size_t kUpkeep =
    sizeof(void*) + sizeof(std::pmr::string) + sizeof(ResultCache::Slot) + sizeof(std::size_t);
// Buckets made at the start, so that the table seldom grows by rehashing
// (each time a walk over every node, which misses the caches).
constexpr std::size_t kMostBucketsAtStart = std::size_t{1} << 20;

}  // namespace

ResultCache::ResultCache(std::size_t byte_limit) : limit_(byte_limit) {
  slots_.reserve(std::min(limit_ / (kUpkeep + 64), kMostBucketsAtStart));
}

std::size_t ResultCache::cost(const Slot& slot) {
  // A string of more than its inner 15 bytes lives in a block of its own.
  const auto outside = [](const std::pmr::string& text) {
    return text.capacity() > 15 ? text.capacity() + 1 : 0;
  };
  return kUpkeep + outside(*slot.text) + outside(slot.tail);
}

std::pair<ResultCache::Slot*, bool> ResultCache::find_or_add(std::string_view text) {
  if (const auto found = slots_.find(text); found != slots_.end()) {
    Slot& slot = found->second;
    if (slot.done && newest_ != &slot) {
      unlink(slot);
      slot.older = newest_;
      newest_->newer = &slot;
      newest_ = &slot;
    }
    return {&slot, false};
  }
  const auto added = slots_.try_emplace(std::pmr::string(text, &pool_), &pool_).first;
  added->second.text = &added->first;
  return {&added->second, true};
}

void ResultCache::keep(Slot& slot, int status, std::string_view tail) {
  slot.done = true;
  slot.status = status;
  slot.tail = tail;
  slot.waiting.clear();
  slot.waiting.shrink_to_fit();
  const std::size_t bytes = cost(slot);
  if (bytes > limit_) {
    erase(slot);
    return;
  }
  slot.older = newest_;
  (newest_ ? newest_->newer : oldest_) = &slot;
  newest_ = &slot;
  bytes_ += bytes;
  ++answered_;
  while (bytes_ > limit_) {
    Slot& last = *oldest_;
    bytes_ -= cost(last);
    --answered_;
    unlink(last);
    erase(last);
  }
}

void ResultCache::forget(Slot& slot) { erase(slot); }

void ResultCache::unlink(Slot& slot) {
  (slot.newer ? slot.newer->older : newest_) = slot.older;
  (slot.older ? slot.older->newer : oldest_) = slot.newer;
  slot.newer = slot.older = nullptr;
}

void ResultCache::erase(Slot& slot) {
  // By position: the key must not be read while its node goes.
  slots_.erase(slots_.find(*slot.text));
}

namespace {

// The first rest, in windows, and the longest, in lines.
constexpr std::size_t kFirstRest = 4;
constexpr std::size_t kLongestRest = std::size_t{1} << 20;

}  // namespace

CacheUse::CacheUse(std::size_t window, double upkeep_micros)
    : window_(std::max<std::size_t>(window, 1)),
      upkeep_(upkeep_micros),
      rest_(kFirstRest * window_) {}

bool CacheUse::next() {
  if (resting_ == 0) return true;
  --resting_;
  return false;
}

void CacheUse::looked_up(bool repeat, double micros_per_line) {
  repeats_ += repeat ? 1 : 0;
  if (++seen_ < window_) return;
  const double repeats = static_cast<double>(repeats_), seen = static_cast<double>(seen_);
  const bool pays = std::isnan(micros_per_line) ? 2 * repeats >= seen
                                                : repeats * micros_per_line >= seen * upkeep_;
  seen_ = repeats_ = 0;
  if (pays) {
    rest_ = kFirstRest * window_;
    return;
  }
  resting_ = rest_;
  rest_ = std::min(2 * rest_, std::max(kLongestRest, rest_));
}

}  // namespace tarvik::cli::batch
