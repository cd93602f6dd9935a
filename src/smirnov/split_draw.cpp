/*
 * Splits the pooled values at random and reduces the split to its two excursions. The constructor
 * lays out one run index per pooled value; a draw picks the smaller sample from that pool, counts
 * the picks per run, then walks the runs once to follow g. Pool and counters are restored before
 * it returns, stopped or not, so one object serves many draws, one at a time.
 */
#include "smirnov/split_draw.hpp"

#include <algorithm>
#include <utility>

namespace tarvik::smirnov {
namespace {

// Steps of work between two counts on the budget.
constexpr std::uint32_t kChunk = 1u << 16;

// A uniform integer below n (0 < n < 2^32) from the top 32 bits of a draw,
// without bias: Lemire's multiply and reject.
std::uint32_t uniform_below(kernel::Mt19937_64& mt, std::uint32_t n) {
  std::uint64_t product = (mt.next() >> 32) * n;
  auto low = static_cast<std::uint32_t>(product);
  if (low < n) {
    // This is 2^32 mod n, the number of low words to reject; for n = 6 it is 4. It stays below n,
    // so the division is needed only when low < n.
    const std::uint32_t threshold = (0u - n) % n;
    while (low < threshold) {
      product = (mt.next() >> 32) * n;
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<std::uint32_t>(product >> 32);
}

}  // namespace

// Keeps a reference to runs, which must outlive this object.
SplitDraw::SplitDraw(const PooledRuns& runs)
    : runs_(runs),
      pick_x_(runs.nx <= runs.ny),
      picks_(static_cast<std::uint32_t>(std::min(runs.nx, runs.ny))),
      pool_(static_cast<std::size_t>(runs.pooled())),
      swaps_(picks_),
      picked_(runs.sizes.size(), 0) {
  std::size_t at = 0;
  for (std::size_t r = 0; r < runs.sizes.size(); ++r) {
    std::fill_n(pool_.begin() + static_cast<std::ptrdiff_t>(at), runs.sizes[r],
                static_cast<std::int32_t>(r));
    at += static_cast<std::size_t>(runs.sizes[r]);
  }
}

bool SplitDraw::draw(kernel::Generators& g, frame::Budget& budget, std::int64_t& above,
                     std::int64_t& below) {
  const auto size = static_cast<std::uint32_t>(pool_.size());
  std::uint32_t done = 0;
  bool stopped = false;
  while (done < picks_ && !stopped) {
    const std::uint32_t start = done, end = done + std::min(kChunk, picks_ - done);
    for (; done < end; ++done) {
      const std::uint32_t from = done + uniform_below(g.mt, size - done);
      std::swap(pool_[done], pool_[from]);
      swaps_[done] = from;
      ++picked_[static_cast<std::size_t>(pool_[done])];
    }
    stopped = budget.tick(end - start);
  }

  const std::int64_t nx = runs_.nx, total = runs_.pooled();
  std::int64_t g_now = 0, high = 0, low = 0;
  std::size_t counted = 0;
  for (std::size_t r = 0; r < picked_.size(); ++r) {
    const std::int64_t size_r = runs_.sizes[r];
    // When the picks are y's, the rest of the run belongs to x.
    const std::int64_t in_x = pick_x_ ? picked_[r] : size_r - picked_[r];
    // Cleared even after a stop, or the next draw would start from stale counts.
    picked_[r] = 0;
    if (stopped) continue;
    // i ny - j nx grows by in_x ny - (size_r - in_x) nx = in_x N - size_r nx.
    g_now += in_x * total - size_r * nx;
    high = std::max(high, g_now);
    low = std::min(low, g_now);
    if (++counted == kChunk) {
      counted = 0;
      stopped = budget.tick(kChunk);
    }
  }

  while (done-- > 0) std::swap(pool_[done], pool_[swaps_[done]]);
  above = high;
  below = -low;
  return !stopped;
}

}  // namespace tarvik::smirnov
