// Untied ranks 1..N with n1 chosen: the number of arrangements whose
// Mann-Whitney count U = S - n1 (n1 + 1) / 2 is u is the coefficient of q^u in
// the Gaussian binomial
//   [N choose f] = prod over i = 1..f of (1 - q^(o + i)) / (1 - q^i),
// f = min(n1, n2), o = max(n1, n2). Factor i divides by 1 - q^i (a running sum
// with stride i) and multiplies by 1 - q^(o + i) (a difference with stride
// o + i); the array then holds [o + i choose i], whole numbers no larger than
// C(N, n1). So below 2^53 every step is exact, as the walk's counts are.
//
// Above 2^53 the differences cancel: in plain doubles the counts near the
// middle lose about three digits per 100 of f (1e-4 relative at 500 vs 500).
// Carried as double-doubles (about 106 bits) they stay within 1e-19, at
// roughly three times the cost of doubles.
//
// U and n1 n2 - U are equally frequent, so only counts up to the middle are
// built, and only as far as the farthest question needs: a tail far from the
// middle costs little. Cost: f x (that many keys) x 2 double-double sums.
//
// Past 2^1000 or so (N beyond about 1000) the coefficients are scaled down by
// 2^-600 whenever the largest passes 2^900 (above the middle of a factor's
// degree rounding leaves values far larger than the true ones, which the
// later factors cancel; they are what passes the range first, so the sum
// C(o + i, i) is no bound). Every step is
// linear, so the counts keep their ratios, and a count driven below the
// least double is negligible beside the total.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "rank_tests/mann_whitney_counts.hpp"

namespace tarvik::rank_tests {
namespace {

// (h, l) += (bh, bl) as double-doubles.
inline void add_to(double& h, double& l, double bh, double bl) {
  const double s = h + bh;
  const double v = s - h;
  double e = (h - (s - v)) + (bh - v);
  e += l + bl;
  const double r = s + e;
  l = e - (r - s);
  h = r;
}

// Division by 1 - q^i over the coefficients 0..top: c[k] += c[k - i], in
// blocks of i so that each block reads only the finished one below it.
TARVIK_VECTOR_CLONES
void divide_step(double* hi, double* lo, std::size_t i, std::size_t top) {
  for (std::size_t start = i; start <= top; start += i) {
    const std::size_t len = std::min(i, top - start + 1);
    double* h = hi + start;
    double* l = lo + start;
    const double* bh = h - i;
    const double* bl = l - i;
    for (std::size_t c = 0; c < len; ++c) add_to(h[c], l[c], bh[c], bl[c]);
  }
}

// Multiplication by 1 - q^s over the coefficients 0..top: c[k] -= c[k - s],
// in blocks of s from the top down so that each block reads values not yet
// changed.
TARVIK_VECTOR_CLONES
void multiply_step(double* hi, double* lo, std::size_t s, std::size_t top) {
  for (std::size_t end = top + 1; end > s;) {
    const std::size_t start = std::max(s, end - s);
    double* h = hi + start;
    double* l = lo + start;
    const double* bh = h - s;
    const double* bl = l - s;
    for (std::size_t c = 0; c < end - start; ++c) add_to(h[c], l[c], -bh[c], -bl[c]);
    end = start;
  }
}

// The largest magnitude among x[0..n-1].
TARVIK_VECTOR_CLONES
double largest(const double* x, std::size_t n) {
  double m = 0;
  for (std::size_t i = 0; i < n; ++i) m = std::max(m, std::fabs(x[i]));
  return m;
}

}  // namespace

KeyCounts untied_key_counts(std::size_t n1, std::size_t n2, std::span<const KeyQuery> queries,
                            frame::PacedCheck& paced, bool any_size) {
  KeyCounts out;
  frame::Budget& budget = paced.budget();
  const std::size_t f = std::min(n1, n2);
  const std::size_t o = std::max(n1, n2);
  const auto umax = static_cast<std::int64_t>(n1 * n2);
  const std::int64_t half = umax / 2;
  const auto base = static_cast<std::int64_t>(n1 * (n1 + 1));  // the least key

  // Each question as "U <= x", and the count it needs on the lower half.
  std::vector<std::int64_t> at_most(queries.size());
  std::int64_t need = -1;
  for (std::size_t q = 0; q < queries.size(); ++q) {
    // U >= u is as often as U <= n1 n2 - u.
    const std::int64_t key = queries[q].key - base;
    const std::int64_t x = queries[q].at_least ? umax - ceil_div(key, 2) : floor_div(key, 2);
    at_most[q] = x;
    if (x >= 0 && x < umax) need = std::max(need, x <= half ? x : umax - x - 1);
  }
  double cells = static_cast<double>(need + 1) * 2;
  if (!any_size) cells += static_cast<double>(f + 1) * static_cast<double>(o + 1);
  if (!within_ceiling(cells, budget, out.ending)) return out;
  if (!any_size) out.total = pascal_table(f, o).back();

  const auto length = static_cast<std::size_t>(need + 1);
  std::unique_ptr<double[]> hi, lo;
  if (!zeroed_cells(length, paced, hi) || !zeroed_cells(length, paced, lo)) {
    out.ending = budget.ending();
    return out;
  }
  if (length > 0) hi[0] = 1;
  // With any_size, a bound on the magnitudes: a factor's division sums at
  // most top / i + 1 coefficients and its multiplication takes the
  // difference of two such sums. Where the bound could pass 2^1000 the
  // coefficients are looked at, and scaled when the largest passes 2^900.
  double bound = 1;
  std::size_t filled = 1;  // coefficients 0..filled-1 may be non-zero
  for (std::size_t i = 1; i <= f && length > 0; ++i) {
    const std::size_t top = std::min(length - 1, i * o);
    if (any_size) {
      const double growth = 2 * (static_cast<double>(top) / static_cast<double>(i) + 1);
      bound *= growth;
      if (bound > 0x1p1000) {
        double most = largest(hi.get(), filled);
        if (most > 0x1p900) {
          for (std::size_t u = 0; u < filled; ++u) {
            hi[u] *= 0x1p-600;
            lo[u] *= 0x1p-600;
          }
          out.scale += 600;
          most *= 0x1p-600;
        }
        bound = most * growth;
      }
      filled = top + 1;
    }
    divide_step(hi.get(), lo.get(), i, top);
    multiply_step(hi.get(), lo.get(), o + i, top);
    paced.count(2 * top);
    budget.set_fraction(static_cast<double>(i) / static_cast<double>(f));
    if (paced.check()) {
      out.ending = budget.ending();
      return out;
    }
  }
  if (any_size) {
    // A tail far from the middle never grows large: the scale is then set
    // by the total.
    const BigCount all = binomial_count(n1 + n2, f);
    const double bits = all.log2() - static_cast<double>(out.scale);
    if (bits > kLargestCountBits) {
      const int extra = static_cast<int>(std::ceil(bits - kLargestCountBits));
      for (std::size_t u = 0; u < length; ++u) {
        hi[u] = std::ldexp(hi[u], -extra);
        lo[u] = std::ldexp(lo[u], -extra);
      }
      out.scale += extra;
    }
    out.total = all.times_power_of_two(out.scale);
  }
  // Running sums: hi[u] + lo[u] becomes the count of U <= u.
  double sh = 0, sl = 0;
  for (std::size_t u = 0; u < length; ++u) {
    add_to(sh, sl, hi[u], lo[u]);
    hi[u] = sh;
    lo[u] = sl;
  }
  const auto up_to = [&](std::int64_t x) {
    if (x < 0) return 0.0;
    if (x >= umax) return out.total;
    if (x <= half) return hi[static_cast<std::size_t>(x)] + lo[static_cast<std::size_t>(x)];
    const auto j = static_cast<std::size_t>(umax - x - 1);  // U > x, mirrored
    return (out.total - hi[j]) - lo[j];
  };
  for (const std::int64_t x : at_most) out.counts.push_back(up_to(x));
  return out;
}

}  // namespace tarvik::rank_tests
