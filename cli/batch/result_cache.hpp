// The lines of a batch run by their text, so that each distinct text runs
// once: a line equal to one still running waits for it, and one equal to a
// line already answered takes its row. The least recently used results go
// once their bytes pass a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvik::cli::batch {

// Whether the result of a line with this status depends on its text alone,
// so that an equal line may take it: a result, a refusal of the library, a
// line that is not a data set. Time, memory and a worker's end may go
// otherwise on another run.
bool reusable(int status);

class ResultCache {
 public:
  // A distinct text: running (done false), or answered.
  struct Slot {
    explicit Slot(std::pmr::memory_resource* pool) : tail(pool) {}

    const std::pmr::string* text = nullptr;
    bool done = false;
    // Running: the later lines of the text, which wait for its result.
    std::vector<std::uint64_t> waiting;
    // Answered: the status and the row but for the line's number.
    int status = 0;
    std::pmr::string tail;

   private:
    friend class ResultCache;
    Slot* newer = nullptr;  // among the answered ones
    Slot* older = nullptr;
  };

  // At most `byte_limit` bytes of the texts and rows answered, counted with
  // their upkeep.
  explicit ResultCache(std::size_t byte_limit);
  ResultCache(const ResultCache&) = delete;
  ResultCache& operator=(const ResultCache&) = delete;

  // The slot of a text, and whether it is new (then it is running). An
  // answered slot becomes the most recent. A slot stays where it is until
  // it is forgotten.
  std::pair<Slot*, bool> find_or_add(std::string_view text);
  // A running slot is answered; the least recent answers past the bound are
  // forgotten, this one too if it alone passes it.
  void keep(Slot& slot, int status, std::string_view tail);
  // Forgets a running slot.
  void forget(Slot& slot);

  // The slots answered, and their bytes.
  std::size_t size() const { return answered_; }
  std::size_t bytes() const { return bytes_; }

 private:
  static std::size_t cost(const Slot& slot);
  void unlink(Slot& slot);
  void erase(Slot& slot);

  std::size_t limit_;
  std::size_t bytes_ = 0;
  std::size_t answered_ = 0;
  // Many small blocks that live long and go together: from a pool, not one
  // by one from the heap.
  std::pmr::unsynchronized_pool_resource pool_;
  // Found by a view of the text, so that a lookup makes no string.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::pmr::unordered_map<std::pmr::string, Slot, TextHash, std::equal_to<>> slots_{&pool_};
  Slot* newest_ = nullptr;
  Slot* oldest_ = nullptr;
};

// Whether a run's lines repeat enough for the cache to pay. A line through
// the cache costs the runner a lookup in a table that outgrows the
// processor's caches (about a microsecond, where the runner may be the
// bottleneck); a repeat saves the workers a line's work. The lines are
// looked up a window at a time; after a window whose repeats saved less
// than its lookups cost, the lines bypass the cache for a rest, twice as
// long after each window that does not pay, until one pays again. What the
// cache holds stays, for the windows to come. Before the workers' cost is
// known, a window pays where half its lines repeat.
class CacheUse {
 public:
  // `window` lines looked up per verdict, each costing `upkeep_micros`.
  explicit CacheUse(std::size_t window = 2048, double upkeep_micros = 1.0);

  // Whether the next line goes through the cache.
  bool next();
  // A line went through it: whether it repeated a line known to the cache,
  // and the workers' microseconds per line so far (NaN: not known yet).
  void looked_up(bool repeat, double micros_per_line);

 private:
  std::size_t window_;
  double upkeep_;
  std::size_t seen_ = 0, repeats_ = 0;
  std::size_t rest_;         // the next rest, in lines
  std::size_t resting_ = 0;  // lines left of this one
};

}  // namespace tarvik::cli::batch
