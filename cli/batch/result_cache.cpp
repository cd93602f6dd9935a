#include "result_cache.hpp"

namespace tarvik::cli::batch {

bool reusable(int status) { return status == 0 || status == 1 || status == 2; }

std::size_t ResultCache::cost(const Item& item) {
  // A list node, an index slot and the two strings' own records.
  constexpr std::size_t kUpkeep = 160;
  return item.text.size() + item.result.tail.size() + kUpkeep;
}

const ResultCache::Result* ResultCache::find(const std::string& text) {
  const auto found = index_.find(text);
  if (found == index_.end()) return nullptr;
  items_.splice(items_.begin(), items_, found->second);
  return &found->second->result;
}

void ResultCache::store(const std::string& text, Result result) {
  if (const auto found = index_.find(text); found != index_.end()) {
    const auto old = found->second;
    bytes_ -= cost(*old);
    index_.erase(found);
    items_.erase(old);
  }
  Item item{text, std::move(result)};
  const std::size_t bytes = cost(item);
  if (bytes > limit_) return;
  while (bytes_ + bytes > limit_) {
    bytes_ -= cost(items_.back());
    index_.erase(items_.back().text);
    items_.pop_back();
  }
  items_.push_front(std::move(item));
  index_.emplace(items_.front().text, items_.begin());
  bytes_ += bytes;
}

}  // namespace tarvik::cli::batch
