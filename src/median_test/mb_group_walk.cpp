// The exact median test by a walk over the groups with merged states.
//
// After groups 0 .. d - 1 a partial vector is summed up by its state: the
// count placed so far and the running sum of its statistic terms, added in
// group order exactly as the enumeration adds them. Partial vectors whose
// states agree to the bit have the same completions with the same statistics,
// so they merge into one state that carries their summed weight. For every
// group d and count r still to place, tables built from the last group back
// hold the least and the largest sum the remaining terms can add and the
// summed weight of all completions. A state all of whose completions reach
// the threshold (by a margin wider than any rounding) adds its weight times
// that of its completions at once; one that none can reach is dropped; only
// the states in between go on to the next group. The last group's count is
// forced, and its statistic is tested as the enumeration tests it, so every
// vector is counted or not exactly as there; only the order of summation of
// the weights differs.
//
// Rounding makes one sum come out a few units in the last place apart along
// different paths, which multiplies the states several times over. So a
// first pass merges sums that fall into one cell of 64 units, each state
// carrying the interval of the sums it stands for; every decision holds for
// the whole interval, and where a last group's test would split one (a
// vector within a few units of the threshold), a second pass merges only
// sums equal to the bit.
//
// Cost: the tables take, per group, its counts times the range of r; the walk
// takes the states carried times the counts of the next group. The states
// carried are those the later groups can still decide: a few thousand per
// group for 10 groups of 100 near p = 0.05, millions when p is below 1e-20,
// where the walk takes seconds. States are kept per count placed, so that the
// table merging one count's states stays small enough for the cache.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

#include "median_test/mb_exact.hpp"

namespace tarvik::median_test {
namespace {

// For groups d.. and a count r still to place: the least and largest sum of
// their terms and the summed weight of every way to place r.
class Completions {
 public:
  // The bytes the tables need, before any is allocated.
  static std::uint64_t bytes(const GroupTerms& terms) {
    std::uint64_t cells = 0;
    for (std::size_t d = 0; d <= terms.groups(); ++d) {
      cells += static_cast<std::uint64_t>(high(terms, d) - low(terms, d) + 1);
    }
    return cells * 3 * sizeof(double);
  }

  // Returns false when the budget ran out.
  bool build(const GroupTerms& terms, frame::PacedCheck& budget) {
    const std::size_t k = terms.groups();
    first_.resize(k + 1);
    start_.assign(k + 2, 0);
    for (std::size_t d = 0; d <= k; ++d) {
      first_[d] = low(terms, d);
      start_[d + 1] = start_[d] + static_cast<std::size_t>(high(terms, d) - first_[d] + 1);
    }
    least_.resize(start_[k + 1]);
    largest_.resize(start_[k + 1]);
    weight_.resize(start_[k + 1]);
    least_[start_[k]] = 0;  // groups k.. place 0 in one way
    largest_[start_[k]] = 0;
    weight_[start_[k]] = 1;
    for (std::size_t d = k; d-- > 0;) {
      for (std::int64_t r = first_[d]; r <= high(terms, d); ++r) {
        const std::int64_t from = std::max<std::int64_t>(0, r - terms.rest[d + 1]);
        const std::int64_t to = std::min(terms.largest[d], r);
        budget.count(static_cast<std::uint64_t>(to - from + 1));
        if (budget.check()) return false;
        double least = std::numeric_limits<double>::infinity();
        double largest = -least, weight = 0;
        for (std::int64_t a = from; a <= to; ++a) {
          const std::size_t at = terms.at(d, a);
          const std::size_t rest = index(d + 1, r - a);
          least = std::min(least, terms.term[at] + least_[rest]);
          largest = std::max(largest, terms.term[at] + largest_[rest]);
          weight += terms.weight[at] * weight_[rest];
        }
        const std::size_t here = index(d, r);
        least_[here] = least;
        largest_[here] = largest;
        weight_[here] = weight;
      }
    }
    return true;
  }

  std::size_t index(std::size_t d, std::int64_t r) const {
    return start_[d] + static_cast<std::size_t>(r - first_[d]);
  }
  double least(std::size_t at) const { return least_[at]; }
  double largest(std::size_t at) const { return largest_[at]; }
  double weight(std::size_t at) const { return weight_[at]; }

 private:
  // The counts groups d.. can still have to place: what groups 0 .. d - 1
  // cannot hold, up to what groups d.. can.
  static std::int64_t low(const GroupTerms& terms, std::size_t d) {
    return std::max<std::int64_t>(0, terms.above - (terms.rest[0] - terms.rest[d]));
  }
  static std::int64_t high(const GroupTerms& terms, std::size_t d) {
    return std::min(terms.above, terms.rest[d]);
  }

  std::vector<std::int64_t> first_;
  std::vector<std::size_t> start_;
  std::vector<double> least_, largest_, weight_;
};

// A sum of many positive terms with its rounding carried along (Neumaier):
// the tail takes one term per state settled, 1e8 and more in a long walk,
// whose plain sum would drift by 1e-12 and more.
class CompensatedSum {
 public:
  void add(double term) {
    const double sum = sum_ + term;
    carry_ += std::fabs(sum_) >= std::fabs(term) ? (sum_ - sum) + term : (term - sum) + sum_;
    sum_ = sum;
  }
  double value() const { return sum_ + carry_; }

 private:
  double sum_ = 0, carry_ = 0;
};

// The states of one group's end, grouped by the count placed (first ..
// first + buckets - 1): the states of count p are those at start[p - first]
// .. start[p - first + 1]. A state stands for partial vectors whose running
// sums lie in [lows, highs] (equal when merged to the bit) and carries their
// summed weight.
struct Layer {
  std::int64_t first = 0;
  std::vector<std::size_t> start = {0};
  std::vector<double> lows, highs, weights;

  std::int64_t last() const { return first + static_cast<std::int64_t>(start.size()) - 2; }
  bool empty() const { return lows.empty(); }
  std::uint64_t bytes() const {
    return (lows.capacity() + highs.capacity() + weights.capacity()) * sizeof(double) +
           start.capacity() * sizeof(std::size_t);
  }
  void clear(std::int64_t from) {
    first = from;
    start.assign(1, 0);
    lows.clear();
    highs.clear();
    weights.clear();
  }
};

// Which sums one state stands for: equal to the bit, or in the same cell of
// width 1 / scale.
struct Keying {
  double scale = 0;  // 0: to the bit

  std::uint64_t operator()(double sum) const {
    if (scale == 0) return std::bit_cast<std::uint64_t>(sum);
    return static_cast<std::uint64_t>(std::floor(sum * scale));  // sums are >= 0
  }
};

// Merges the states of one count by the keys of their lowest sums in an
// open-addressing table small enough to stay in cache; a stamp per slot
// empties it for the next count at no cost.
class BucketMerger {
 public:
  explicit BucketMerger(Keying key) : key_(key) {}

  // Adds partial vectors with sums in [low, high] and their weight to the
  // state of low's key, made if new. False when growing would pass
  // `allowed` bytes together with `others` (needed() then says how many).
  bool add(double low, double high, double weight, std::uint64_t others, std::uint64_t allowed) {
    if (2 * (lows_.size() + 1) > slots_.size() && !grow(others, allowed)) return false;
    const std::uint64_t key = key_(low);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash(key) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.stamp != stamp_) {
        slot = {key, static_cast<std::uint32_t>(lows_.size()), stamp_};
        lows_.push_back(low);
        highs_.push_back(high);
        weights_.push_back(weight);
        return true;
      }
      if (slot.key == key) {
        lows_[slot.index] = std::min(lows_[slot.index], low);
        highs_[slot.index] = std::max(highs_[slot.index], high);
        weights_[slot.index] += weight;
        return true;
      }
    }
  }

  // Moves the merged states to the end of the layer and empties the table.
  // False when the layer's growth would pass `allowed` bytes together with
  // `others`.
  bool flush(Layer& layer, std::uint64_t others, std::uint64_t allowed) {
    const std::size_t need = layer.lows.size() + lows_.size();
    if (need > layer.lows.capacity()) {
      const std::size_t capacity = std::max(need, 2 * layer.lows.capacity());
      const std::uint64_t grown = others + bytes() + capacity * 3 * sizeof(double);
      if (grown > allowed) return refuse(grown);
      layer.lows.reserve(capacity);
      layer.highs.reserve(capacity);
      layer.weights.reserve(capacity);
    }
    layer.lows.insert(layer.lows.end(), lows_.begin(), lows_.end());
    layer.highs.insert(layer.highs.end(), highs_.begin(), highs_.end());
    layer.weights.insert(layer.weights.end(), weights_.begin(), weights_.end());
    layer.start.push_back(layer.lows.size());
    lows_.clear();
    highs_.clear();
    weights_.clear();
    if (++stamp_ == 0) {  // the stamps wrapped: empty every slot for real
      for (Slot& slot : slots_) slot.stamp = 0;
      stamp_ = 1;
    }
    return true;
  }

  std::uint64_t bytes() const {
    return slots_.size() * sizeof(Slot) +
           (lows_.capacity() + highs_.capacity() + weights_.capacity()) * sizeof(double);
  }

  // The bytes, states' bytes included, of the growth that was refused.
  std::uint64_t needed() const { return needed_; }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t index = 0;
    std::uint32_t stamp = 0;  // the slot is in use for stamp_ only
  };

  static std::size_t hash(std::uint64_t key) {
    key ^= key >> 31;
    key *= 0xBF58476D1CE4E5B9ULL;
    key ^= key >> 29;
    return static_cast<std::size_t>(key);
  }

  bool grow(std::uint64_t others, std::uint64_t allowed) {
    const std::size_t slots = std::max<std::size_t>(256, 2 * slots_.size());
    // The slots, and the states at half the slots.
    const std::uint64_t need = others + slots * sizeof(Slot) + slots / 2 * 3 * sizeof(double);
    if (need > allowed || slots / 2 >= std::numeric_limits<std::uint32_t>::max()) {
      return refuse(need);
    }
    std::vector<Slot> fresh(slots);
    for (std::size_t i = 0; i < lows_.size(); ++i) {
      const std::uint64_t key = key_(lows_[i]);
      std::size_t at = hash(key) & (slots - 1);
      while (fresh[at].stamp == 1) at = (at + 1) & (slots - 1);
      fresh[at] = {key, static_cast<std::uint32_t>(i), 1};
    }
    slots_.swap(fresh);
    stamp_ = 1;
    lows_.reserve(slots / 2);
    highs_.reserve(slots / 2);
    weights_.reserve(slots / 2);
    return true;
  }

  bool refuse(std::uint64_t need) {
    needed_ = need;
    return false;
  }

  Keying key_;
  std::uint64_t needed_ = 0;
  std::vector<Slot> slots_;
  std::vector<double> lows_, highs_, weights_;
  std::uint32_t stamp_ = 1;
};

// One pass of the walk with states merged by `key`. Adding a term rounds
// monotonically, so the interval of a state's sums, moved by each term,
// holds the enumeration's own running sum of every partial vector it stands
// for: a state is settled when its lowest sum settles, dropped when its
// highest is dropped, and a last group's test that splits the interval makes
// the pass end as ambiguous.
struct Pass {
  const GroupTerms& terms;
  const Completions& completions;
  frame::PacedCheck& budget;
  std::uint64_t allowed;  // bytes for the states
  std::uint64_t held;     // bytes held beside them, counted in what a refusal needs
  Keying key;
  bool ambiguous = false;

  MedianOutcome run() {
    MedianOutcome outcome;
    const std::size_t k = terms.groups();
    const std::int64_t c = terms.above;
    auto ended = [&](frame::Ending ending) {
      outcome.ending = std::move(ending);
      return outcome;
    };
    // Rounding moves a statistic by less than (2 k + 3) units in the last
    // place of the largest it can reach; settling a state whole keeps this
    // far from the threshold.
    const double margin = 4 * static_cast<double>(k + 2) * DBL_EPSILON;
    const double threshold = terms.threshold;

    Layer current, next;
    current.lows = {0.0};
    current.highs = {0.0};
    current.weights = {1.0};
    current.start = {0, 1};
    BucketMerger merger(key);
    CompensatedSum tail;
    for (std::size_t d = 0; d < k && !current.empty(); ++d) {
      const bool last = d + 1 == k;
      const std::size_t first_term = terms.at(d, 0);
      const std::int64_t largest = terms.largest[d];
      // The counts after group d: at least what groups d + 1.. cannot hold,
      // at most c.
      const std::int64_t from = std::max(current.first, c - terms.rest[d + 1]);
      const std::int64_t to = std::min(current.last() + largest, c);
      next.clear(from);
      for (std::int64_t placed = from; placed <= to; ++placed) {
        // Every child of this count shares its completions.
        double least = 0, most = 0, all = 1;
        if (!last) {
          const std::size_t at = completions.index(d + 1, c - placed);
          least = completions.least(at);
          most = completions.largest(at);
          all = completions.weight(at);
        }
        const std::uint64_t layers = current.bytes() + next.bytes();
        const std::int64_t low = std::max<std::int64_t>(0, placed - current.last());
        const std::int64_t high = std::min(largest, placed - current.first);
        for (std::int64_t a = low; a <= high; ++a) {
          const std::size_t bucket = static_cast<std::size_t>(placed - a - current.first);
          const std::size_t begin = current.start[bucket], end = current.start[bucket + 1];
          budget.count(end - begin);
          if (budget.check()) {
            outcome.weight = tail.value();
            return ended(budget.budget().ending());
          }
          const double term = terms.term[first_term + static_cast<std::size_t>(a)];
          const double factor = terms.weight[first_term + static_cast<std::size_t>(a)];
          for (std::size_t i = begin; i < end; ++i) {
            const double lowest_sum = current.lows[i] + term;
            const double highest_sum = current.highs[i] + term;
            const double weight = current.weights[i] * factor;
            if (last) {
              const bool passes = terms.statistic(lowest_sum) >= threshold;
              if (passes != (terms.statistic(highest_sum) >= threshold)) {
                ambiguous = true;
                return outcome;
              }
              if (passes) tail.add(weight);
              continue;
            }
            const double highest = terms.statistic(highest_sum + most);
            const double slack = margin * highest;
            if (terms.statistic(lowest_sum + least) >= threshold + slack) {
              tail.add(weight * all);
            } else if (highest >= threshold - slack &&
                       !merger.add(lowest_sum, highest_sum, weight, layers, allowed)) {
              return ended(frame::Ending::memory(held + merger.needed()));
            }
          }
        }
        if (!merger.flush(next, current.bytes() + next.bytes(), allowed)) {
          return ended(frame::Ending::memory(held + merger.needed()));
        }
      }
      std::swap(current, next);
    }
    outcome.weight = tail.value();
    return outcome;
  }
};

// The cell of the merged walk: 64 units in the last place of the largest sum
// any vector reaches. The rounding variants of one sum lie within a few
// units of each other, so most fall into one cell and merge.
Keying cell_keying(double largest_sum) {
  if (!(largest_sum > 0) || !std::isfinite(largest_sum)) return {};
  return {1 / std::ldexp(64.0, std::ilogb(largest_sum) - 52)};
}

}  // namespace

MedianOutcome mb_group_walk(const GroupTerms& terms, frame::PacedCheck& pace) {
  if (pace.check()) return {0, pace.budget().ending(), 0};
  if (terms.groups() == 0) return {1, {}, 0};  // the empty vector reaches itself
  // The per-group terms count too: they are held throughout.
  const std::uint64_t ceiling = pace.budget().memory_ceiling();
  const std::uint64_t table_bytes =
      Completions::bytes(terms) + (terms.term.size() + terms.weight.size()) * sizeof(double);
  if (table_bytes > ceiling) return {0, frame::Ending::memory(table_bytes), 0};
  Completions completions;
  if (!completions.build(terms, pace)) return {0, pace.budget().ending(), 0};

  // Merging the rounding variants of a sum takes several times fewer states;
  // merging only equal sums settles what that cannot decide.
  const Keying cells = cell_keying(completions.largest(completions.index(0, terms.above)));
  const std::uint64_t allowed = ceiling - table_bytes;
  Pass merged{terms, completions, pace, allowed, table_bytes, cells};
  MedianOutcome outcome = merged.run();
  outcome.passes = 1;
  if (!merged.ambiguous) return outcome;
  Pass exact{terms, completions, pace, allowed, table_bytes, Keying{}};
  outcome = exact.run();
  outcome.passes = 2;
  return outcome;
}

}  // namespace tarvik::median_test
