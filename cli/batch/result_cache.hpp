// The results of a batch run's lines by their text, so that a line equal to
// an earlier one takes its row instead of running again. The least recently
// used results go once their bytes pass a bound.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarvik::cli::batch {

// Whether the result of a line with this status depends on its text alone,
// so that an equal line may take it: a result, a refusal of the library, a
// line that is not a data set. Time, memory and a worker's end may go
// otherwise on another run.
bool reusable(int status);

class ResultCache {
 public:
  struct Result {
    int status = 0;
    std::string tail;  // the row but for the line's number (RowFormat::tail)
  };

  // At most `byte_limit` bytes of texts and rows, counted with their upkeep;
  // 0 keeps nothing.
  explicit ResultCache(std::size_t byte_limit) : limit_(byte_limit) {}
  ResultCache(const ResultCache&) = delete;
  ResultCache& operator=(const ResultCache&) = delete;

  // The result kept for a line of this text, made the most recent; or
  // nullptr. It stays valid until the next store.
  const Result* find(const std::string& text);
  // Keeps a result as the most recent, forgetting the least recent ones past
  // the bound; one that alone passes it is not kept.
  void store(const std::string& text, Result result);

  std::size_t size() const { return items_.size(); }
  std::size_t bytes() const { return bytes_; }

 private:
  struct Item {
    std::string text;
    Result result;
  };
  static std::size_t cost(const Item& item);

  std::size_t limit_;
  std::size_t bytes_ = 0;
  std::list<Item> items_;  // the most recent first
  std::unordered_map<std::string_view, std::list<Item>::iterator> index_;
};

}  // namespace tarvik::cli::batch
