#include "median_test/label_deal.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/saddle_point.hpp"
#include "kernel/tolerance.hpp"
#include "median_test/median_test.hpp"

namespace tarvik::median_test {
namespace {

__extension__ typedef unsigned __int128 Wide;

// A whole number uniform on 0 .. bound - 1 (bound >= 1), by Lemire's
// multiply-and-reject: no bias, and a division only when a draw lands in the
// few values that would carry one.
std::uint64_t uniform_below(kernel::Mt19937_64& mt, std::uint64_t bound) {
  Wide product = Wide{mt.next()} * bound;
  auto low = static_cast<std::uint64_t>(product);
  if (low < bound) {
    const std::uint64_t floor = (0 - bound) % bound;  // 2^64 mod bound
    while (low < floor) {
      product = Wide{mt.next()} * bound;
      low = static_cast<std::uint64_t>(product);
    }
  }
  return static_cast<std::uint64_t>(product >> 64);
}

// Steps (slots dealt, terms of an inversion) between two counts on the budget.
constexpr std::int64_t kStride = 4096;

// Slots n dealt one by one from `slots`, `left` of them successes.
std::int64_t select_slots(kernel::Mt19937_64& mt, std::int64_t n, std::int64_t& left,
                          std::int64_t& slots, frame::Budget& budget) {
  std::int64_t count = 0, dealt = 0;
  while (dealt < n) {
    if (left == 0 || left == slots) {  // the rest of the slots are forced
      const std::int64_t rest = n - dealt;
      if (left != 0) {
        count += rest;
        left -= rest;
      }
      slots -= rest;
      break;
    }
    const std::int64_t start = dealt, end = std::min(n, dealt + kStride);
    for (; dealt < end && left != 0 && left != slots; ++dealt, --slots) {
      if (uniform_below(mt, static_cast<std::uint64_t>(slots)) < static_cast<std::uint64_t>(left)) {
        ++count;
        --left;
      }
    }
    if (budget.tick(static_cast<std::uint64_t>(dealt - start))) break;
  }
  return count;
}

}  // namespace

std::int64_t hypergeometric_draw(kernel::Mt19937_64& mt, std::int64_t n, std::int64_t left,
                                 std::int64_t slots, frame::Budget& budget) {
  const std::int64_t rest = slots - left;
  const std::int64_t lowest = std::max<std::int64_t>(0, n - rest), highest = std::min(n, left);
  const double dn = static_cast<double>(n), dk = static_cast<double>(left),
               dr = static_cast<double>(rest);
  const std::int64_t mode = std::clamp(
      static_cast<std::int64_t>(std::floor((dn + 1) * (dk + 1) / (static_cast<double>(slots) + 2))),
      lowest, highest);
  const double at_mode = std::exp(
      kernel::log_hypergeometric_probability(static_cast<double>(mode), dk, dr, dn));
  double u = static_cast<double>(mt.next() >> 11) * 0x1.0p-53;
  // Every count's probability is taken from u once, outward from the mode
  // one step up and one down in turn, until u is spent.
  u -= at_mode;
  if (u < 0) return mode;
  double up = at_mode, down = at_mode;
  std::int64_t high = mode, low = mode, steps = 0;
  while (high < highest || low > lowest) {
    if (high < highest) {
      const double x = static_cast<double>(high);
      up *= (dk - x) * (dn - x) / ((x + 1) * (dr - dn + x + 1));
      ++high;
      u -= up;
      if (u < 0) return high;
    }
    if (low > lowest) {
      const double x = static_cast<double>(low);
      down *= x * (dr - dn + x) / ((dk - x + 1) * (dn - x + 1));
      --low;
      u -= down;
      if (u < 0) return low;
    }
    if (++steps == kStride) {
      if (budget.tick(static_cast<std::uint64_t>(steps))) return mode;
      steps = 0;
    }
  }
  return mode;  // the few units of rounding that the probabilities left over
}

LabelDeal::LabelDeal(std::span<const std::int32_t> sizes, std::int64_t above, double observed,
                     std::int64_t inversion_from)
    : sizes_(sizes),
      above_(above),
      inversion_from_(inversion_from),
      threshold_(observed - kernel::statistic_tolerance()),
      counts_(sizes.size()) {
  for (std::int32_t n : sizes) total_ += n;
}

bool LabelDeal::operator()(kernel::Generators& generators, frame::Budget& budget) {
  std::int64_t left = above_, slots = total_;
  for (std::size_t j = 0; j < sizes_.size(); ++j) {
    const std::int64_t n = sizes_[j];
    std::int64_t count = 0;
    if (n == slots) {  // the last group (or those after it, empty) take what is left
      count = left;
      left = 0;
      slots = 0;
    } else if (n < inversion_from_ || left == 0 || left == slots) {
      count = select_slots(generators.mt, n, left, slots, budget);
    } else {
      count = hypergeometric_draw(generators.mt, n, left, slots, budget);
      left -= count;
      slots -= n;
    }
    counts_[j] = count;
    if (budget.tick()) return false;
  }
  const double chisq =
      table_chisq(counts_, sizes_, [&](std::size_t groups) { return budget.tick(groups); });
  return chisq >= threshold_;
}

}  // namespace tarvik::median_test
