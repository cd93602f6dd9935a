// Any pooled values (ties or not), n1 of them chosen: the counts by key.
//
// Keys are shifted by the least key and divided by their common step g, so
// the chosen sample's key is pick x least + g x y with y a sum of small whole
// "steps" (ties with equal group sizes give a coarse step and few cells).
// The pooled values are split into a lower and an upper half. For each half
// and each count m, a row holds how many m-subsets of the half have step sum
// y, built one value at a time (row m += row m - 1 moved by the value's step:
// a tie group of t values thus adds j of them in C(t, j) ways). Only
// additions, so every count below 2^53 is exact and the others are within
// N / 2 roundings. The halves are paired at the end: the subsets of the
// lower half with m members and step sum y combine with the upper-half
// subsets of pick - m members whose sums complete a tail, read from running
// sums of the upper row (compensated, as is every pairing sum).
//
// Cost, for pick near N / 2 and a step of 1 (one tie among distinct values
// already makes it so): about (N / 2)^4 / 12 additions and (N / 2)^3 / 3
// cells per half. The sample of fewer values is the one counted. The values
// are added in sweeps of a few at a time so that the rows being changed stay
// in cache.
//
// Where C(N, pick) passes 2^1000 each half starts from 2^-s instead of 1, the
// two shifts adding up to what keeps every pairing sum finite: the counts are
// linear in that start, so they keep their ratios.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include "rank_tests/mann_whitney_counts.hpp"

namespace tarvik::rank_tests {
namespace {

TARVIK_VECTOR_CLONES
void add_into(double* to, const double* from, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) to[i] += from[i];
}

// A sum of positive terms with the rounding error carried (Neumaier).
class CompensatedSum {
 public:
  void add(double x) {
    const double t = sum_ + x;
    error_ += std::fabs(sum_) >= std::fabs(x) ? (sum_ - t) + x : (x - t) + sum_;
    sum_ = t;
  }
  double value() const { return sum_ + error_; }

 private:
  double sum_ = 0;
  double error_ = 0;
};

// Sums of positive terms in blocks of kBlock, each block summed plainly and
// the blocks with compensation: within (kBlock + 2) roundings at any length,
// and exact while the sums stay below 2^53.
constexpr std::size_t kBlock = 256;

double blocked_sum(const double* x, std::size_t n) {
  CompensatedSum total;
  for (std::size_t start = 0; start < n; start += kBlock) {
    const std::size_t end = std::min(n, start + kBlock);
    double s = 0;
    for (std::size_t i = start; i < end; ++i) s += x[i];
    total.add(s);
  }
  return total.value();
}

// x[0] w[0] + x[1] w[-1] + ... + x[n-1] w[-(n-1)], blocked as above.
double reversed_dot(const double* x, const double* w, std::size_t n) {
  CompensatedSum total;
  for (std::size_t start = 0; start < n; start += kBlock) {
    const std::size_t end = std::min(n, start + kBlock);
    double s = 0;
    for (std::size_t i = start; i < end; ++i) s += x[i] * *(w - i);
    total.add(s);
  }
  return total.value();
}

// out[j] = x[0] + ... + x[j], or x[j] + ... + x[n-1] when from_top, blocked
// as above.
void running_sums(const double* x, double* out, std::size_t n, bool from_top) {
  CompensatedSum carry;
  for (std::size_t start = 0; start < n; start += kBlock) {
    const std::size_t end = std::min(n, start + kBlock);
    const double before = carry.value();
    double s = 0;
    for (std::size_t i = start; i < end; ++i) {
      const std::size_t j = from_top ? n - 1 - i : i;
      s += x[j];
      out[j] = before + s;
    }
    carry.add(s);
  }
}

// The subset counts of one half: row m over step sums lo(m)..hi(m).
class HalfCounts {
 public:
  // steps ascending; rows 0..max_members.
  HalfCounts(std::span<const std::int64_t> steps, std::size_t max_members)
      : steps_(steps), rows_(max_members + 1), prefix_(steps.size() + 1, 0) {
    for (std::size_t i = 0; i < steps.size(); ++i) prefix_[i + 1] = prefix_[i] + steps[i];
  }

  // The cells of all rows (as a double: it may pass any integer type).
  double cells() const {
    double sum = 0;
    for (std::size_t m = 0; m < rows_; ++m) sum += static_cast<double>(width(m));
    return sum;
  }
  std::size_t rows() const { return rows_; }
  // The least and greatest step sum of m members: the m smallest, the m largest.
  std::int64_t lo(std::size_t m) const { return prefix_[m]; }
  std::int64_t hi(std::size_t m) const {
    return prefix_[steps_.size()] - prefix_[steps_.size() - m];
  }
  std::size_t width(std::size_t m) const { return static_cast<std::size_t>(hi(m) - lo(m) + 1); }
  const double* row(std::size_t m) const { return cells_.get() + offset_[m]; }

  // Counts from 2^-shift for the empty subset. False when the budget stopped.
  bool build(frame::PacedCheck& paced, int shift, double done_before, double all_values) {
    offset_.assign(rows_ + 1, 0);
    for (std::size_t m = 0; m < rows_; ++m) offset_[m + 1] = offset_[m] + width(m);
    if (!zeroed_cells(offset_[rows_], paced, cells_)) return false;
    cells_[0] = std::ldexp(1.0, -shift);
    const std::size_t count = steps_.size();
    for (std::size_t done = 0; done < count; done += kValuesPerSweep) {
      paced.budget().set_fraction((done_before + static_cast<double>(done)) / all_values);
      if (!sweep(done, std::min(kValuesPerSweep, count - done), paced)) return false;
    }
    return true;
  }

 private:
  // Adds values done + 1 .. done + block. Value t moves row m - 1 (as it
  // stood after value t - 1) into row m, rows from the top down. The moves of
  // the block are taken by diagonals m - p (p the place of the value in the
  // block), from the top diagonal down and along each from the first value,
  // which keeps that order for every row while one sweep touches only about
  // `block` neighbouring rows at a time, so they stay in cache. The budget is
  // read between diagonals: a sweep of large rows is long.
  bool sweep(std::size_t done, std::size_t block, frame::PacedCheck& paced) {
    const auto top = static_cast<std::ptrdiff_t>(rows_ - 1);
    const auto b = static_cast<std::ptrdiff_t>(block);
    for (std::ptrdiff_t k = top - 1; k >= 1 - b; --k) {
      std::uint64_t work = 0;
      for (std::ptrdiff_t p = 1; p <= b; ++p) {
        const std::ptrdiff_t m = k + p;
        const std::size_t t = done + static_cast<std::size_t>(p);
        if (m < 1 || m > top || static_cast<std::size_t>(m) > t) continue;
        work += move(static_cast<std::size_t>(m), t);
      }
      paced.count(work);
      if (paced.check()) return false;
    }
    return true;
  }

  // Row m += row m - 1 shifted by value t's step.
  std::size_t move(std::size_t m, std::size_t t) {
    // Row m - 1 after t - 1 values spans the sums of its m - 1 smallest to
    // the m - 1 largest of those values.
    const std::int64_t from_lo = prefix_[m - 1];
    const std::int64_t from_hi = prefix_[t - 1] - prefix_[t - m];
    const auto n = static_cast<std::size_t>(from_hi - from_lo + 1);
    add_into(cells_.get() + offset_[m] + static_cast<std::size_t>(from_lo + steps_[t - 1] - lo(m)),
             cells_.get() + offset_[m - 1] + static_cast<std::size_t>(from_lo - lo(m - 1)), n);
    return n;
  }

  static constexpr std::size_t kValuesPerSweep = 8;

 private:
  std::span<const std::int64_t> steps_;
  std::size_t rows_;
  std::vector<std::int64_t> prefix_;   // prefix_[i] = steps 0..i-1 summed
  std::vector<std::uint64_t> offset_;  // row m at cells_[offset_[m]..]
  std::unique_ptr<double[]> cells_;
};

// A question in step sums of the chosen sample: y <= bound, or y >= bound.
struct StepQuery {
  std::int64_t bound = 0;
  bool at_least = false;
};

}  // namespace

KeyCounts split_key_counts(std::span<const std::int64_t> keys, std::size_t n1,
                           std::span<const KeyQuery> queries, frame::PacedCheck& paced) {
  KeyCounts out;
  frame::Budget& budget = paced.budget();
  const std::size_t n = keys.size();
  // Count the smaller sample; the first sample's key is then the sum of all
  // keys less its key.
  const bool mirrored = n - n1 < n1;
  const std::size_t pick = mirrored ? n - n1 : n1;
  const std::int64_t all = std::accumulate(keys.begin(), keys.end(), std::int64_t{0});
  const std::int64_t least = keys[0];
  std::int64_t g = 0;
  for (const std::int64_t k : keys) g = std::gcd(g, k - least);
  if (g == 0) g = 1;  // all tied
  std::vector<std::int64_t> steps(n);
  for (std::size_t i = 0; i < n; ++i) steps[i] = (keys[i] - least) / g;

  const std::size_t split = n / 2;
  const std::span<const std::int64_t> lower(steps.data(), split);
  const std::span<const std::int64_t> upper(steps.data() + split, n - split);
  HalfCounts low(lower, std::min(split, pick));
  HalfCounts high(upper, std::min(n - split, pick));
  std::size_t widest = 0;
  for (std::size_t m = 0; m < high.rows(); ++m) widest = std::max(widest, high.width(m));
  const double cells = low.cells() + high.cells() + 2 * static_cast<double>(widest);
  if (!within_ceiling(cells, budget, out.ending)) return out;
  const double bits = binomial_count(n, pick).log2();
  const auto shift = bits > kLargestCountBits ? static_cast<int>(std::ceil(bits - kLargestCountBits)) : 0;
  out.scale = shift;
  const auto all_values = static_cast<double>(n);
  if (!low.build(paced, shift / 2, 0, all_values) ||
      !high.build(paced, shift - shift / 2, static_cast<double>(split), all_values)) {
    out.ending = budget.ending();
    return out;
  }

  // The questions in step sums of the counted sample, the total last.
  const std::int64_t floor_key = static_cast<std::int64_t>(pick) * least;
  std::vector<StepQuery> asked;
  for (const KeyQuery& q : queries) {
    const bool at_least = q.at_least != mirrored;
    const std::int64_t key = mirrored ? all - q.key : q.key;
    asked.push_back(
        {at_least ? ceil_div(key - floor_key, g) : floor_div(key - floor_key, g), at_least});
  }
  asked.push_back({high.hi(high.rows() - 1) + low.hi(low.rows() - 1), false});

  std::vector<CompensatedSum> sums(asked.size());
  std::vector<double> up_to(widest), from(widest);
  const std::size_t m_least = pick > n - split ? pick - (n - split) : 0;
  for (std::size_t m = m_least; m < low.rows(); ++m) {
    const std::size_t other = pick - m;
    const double* a = low.row(m);
    const std::int64_t a_lo = low.lo(m), a_hi = low.hi(m);
    const std::int64_t b_lo = high.lo(other), b_hi = high.hi(other);
    const std::size_t nb = high.width(other);
    running_sums(high.row(other), up_to.data(), nb, false);
    running_sums(high.row(other), from.data(), nb, true);
    // One figure for the whole row, so that a tail holding every arrangement
    // sums to the total bit for bit.
    const double whole = up_to[nb - 1];
    from[0] = whole;
    // Lower-half sums y pair with upper-half sums from b_lo to b_hi; below
    // (for "at most") or above (for "at least") one cut every pairing is in
    // the tail and the row's whole count applies.
    const auto cell = [&](std::int64_t y) { return a + (y - a_lo); };
    for (std::size_t q = 0; q < asked.size(); ++q) {
      const std::int64_t bound = asked[q].bound;
      CompensatedSum& sum = sums[q];
      if (!asked[q].at_least) {
        const std::int64_t last = std::min(a_hi, bound - b_lo);
        const std::int64_t cut = std::min(last, bound - b_hi);  // y <= cut: all of row b
        if (cut >= a_lo) sum.add(whole * blocked_sum(a, static_cast<std::size_t>(cut - a_lo + 1)));
        const std::int64_t y0 = std::max(a_lo, cut + 1);
        if (y0 <= last) {
          sum.add(reversed_dot(cell(y0), up_to.data() + (bound - y0 - b_lo),
                               static_cast<std::size_t>(last - y0 + 1)));
        }
      } else {
        const std::int64_t first = std::max(a_lo, bound - b_hi);
        const std::int64_t cut = std::max(first, bound - b_lo);  // y >= cut: all of row b
        if (cut <= a_hi) {
          sum.add(whole * blocked_sum(cell(cut), static_cast<std::size_t>(a_hi - cut + 1)));
        }
        const std::int64_t y1 = std::min(a_hi, cut - 1);
        if (first <= y1) {
          sum.add(reversed_dot(cell(first), from.data() + (bound - first - b_lo),
                               static_cast<std::size_t>(y1 - first + 1)));
        }
      }
    }
    paced.count(static_cast<std::uint64_t>(low.width(m)) * asked.size() + 2 * nb);
    if (paced.check()) {
      out.ending = budget.ending();
      return out;
    }
  }
  for (std::size_t q = 0; q + 1 < sums.size(); ++q) out.counts.push_back(sums[q].value());
  out.total = sums.back().value();
  return out;
}

}  // namespace tarvik::rank_tests
