#include "fisher_exact/two_by_two.hpp"

#include <algorithm>
#include <cmath>

#include "fisher_exact/stores.hpp"
#include "kernel/saddle_point.hpp"

namespace tarvik::fexact {

namespace {

// A tail stops once what is left lies below this share of its sum.
constexpr double kNegligible = 1e-17;
// Relative terms beyond this would come near the range of a double.
constexpr double kLargestTerm = 1e280;
// Farther than this many standard deviations from the mode, the observed
// count is far out: the other tail is found by bisection instead of a walk.
constexpr double kFarDeviations = 8;
constexpr double kNearSteps = 16;
// Up to this total the terms relative to the observed one stay below 2^N.
constexpr double kNormalisedTotal = 1000;

// X, the first cell, given row 1's total n, column 1's total k and the total
// N; x runs over [lo, hi]. The pmf is log-concave, so the ratios of
// neighbouring terms fall steadily away from the mode.
struct Hypergeometric {
  double n, k, total, lo, hi;

  // P(x + 1) / P(x) and P(x - 1) / P(x), from the cells of the table at x.
  double up(double x) const { return ((n - x) * (k - x)) / ((x + 1) * (total - n - k + x + 1)); }
  double down(double x) const { return (x * (total - n - k + x)) / ((n - x + 1) * (k - x + 1)); }
  double ratio(double x, int step) const { return step > 0 ? up(x) : down(x); }
  bool inside(double x) const { return x >= lo && x <= hi; }
  double log_p(double x) const { return kernel::log_hypergeometric_probability(x, k, total - k, n); }
};

// The cells of the table whose first cell is y, walked one count at a time
// in the direction `step`: next() gives P(y + step) / P(y) and moves on. The
// ratio is (b c) / ((a + 1)(d + 1)) up, (a d) / ((b + 1)(c + 1)) down.
template <int step>
class Stepper {
 public:
  Stepper(const Hypergeometric& h, double y)
      : first_(y), second_(h.n - y), third_(h.k - y), fourth_(h.total - h.n - h.k + y) {}

  double next() {
    if constexpr (step > 0) {
      const double rho = (second_ * third_) / ((first_ + 1) * (fourth_ + 1));
      first_ += 1, fourth_ += 1, second_ -= 1, third_ -= 1;
      return rho;
    } else {
      const double rho = (first_ * fourth_) / ((second_ + 1) * (third_ + 1));
      first_ -= 1, fourth_ -= 1, second_ += 1, third_ += 1;
      return rho;
    }
  }

 private:
  double first_, second_, third_, fourth_;
};

// The sum of P(y) / P(x) over y from x on in the direction `step` (away from
// the mode: the terms fall). Once a term's ratio is rho, every later one's
// is at most rho, so what is left lies below term rho / (1 - rho).
template <int step>
double tail(const Hypergeometric& h, double x) {
  Stepper<step> cells(h, x);
  const double end = step > 0 ? h.hi : h.lo;
  double term = 1, sum = 1;
  for (double y = x; y != end; y += step) {
    const double rho = cells.next();
    term *= rho;
    sum += term;
    if (term * rho < kNegligible * sum * (1 - rho)) break;
  }
  return sum;
}

double tail(const Hypergeometric& h, double x, int step) { return step > 0 ? tail<1>(h, x) : tail<-1>(h, x); }

// The most probable count: P(m + 1) <= P(m) >= P(m - 1).
double mode(const Hypergeometric& h) {
  const long double guess =
      std::floor((static_cast<long double>(h.n) + 1) * (static_cast<long double>(h.k) + 1) /
                 (static_cast<long double>(h.total) + 2));
  double m = std::clamp(static_cast<double>(guess), h.lo, h.hi);
  while (m < h.hi && h.up(m) > 1) ++m;
  while (m > h.lo && h.down(m) > 1) --m;
  return m;
}

// The sums of P(y) / P(a) over y beyond a in the direction `step`, all of
// them and those within the band, until past the mode what is left lies
// below P(a) (every sum asked for holds it) by the negligible share.
template <int step>
void walk_beyond(const Hypergeometric& h, double a, double band, double& all, double& within) {
  Stepper<step> cells(h, a);
  const double end = step > 0 ? h.hi : h.lo;
  double term = 1;
  for (double y = a; y != end; y += step) {
    const double rho = cells.next();
    term *= rho;
    all += term;
    if (term <= band) within += term;
    if (rho < 1 && term * rho < kNegligible * (1 - rho)) break;
  }
}

// Small totals: every term relative to P(a), normalised by their sum, which
// stays within the range of a double (it is 1 / P(a) <= 2^N).
TwoByTwo normalised(const Hypergeometric& h, double a) {
  const double band = std::exp(kTolerance);
  double below = 0, below_within = 0, above = 0, above_within = 0;
  walk_beyond<-1>(h, a, band, below, below_within);
  walk_beyond<1>(h, a, band, above, above_within);
  const double total = 1 + below + above;
  TwoByTwo out;
  out.less = std::min(1.0, (1 + below) / total);
  out.greater = std::min(1.0, (1 + above) / total);
  out.two_sided = std::min(1.0, (1 + below_within + above_within) / total);
  out.table_probability = 1 / total;
  return out;
}

struct Walk {
  bool done = false;    // false: the terms grew too large for the walk
  double excluded = 0;  // sum of P(x) / P(a) over the tables more probable than the band
  double ties = 0;      // those within the band between a and the mode
  double start = 0;     // where the other tail starts (beyond the support: none)
  double start_term = 0;  // P(start) / P(a)
};

// From a towards the mode and beyond it, until the terms are back within the
// band: the tables the two-sided p-value leaves out lie between.
Walk walk_across(const Hypergeometric& h, double a, double m, int outward, double band) {
  Walk w;
  const int inward = -outward;
  double t = 1, x = a;
  for (;;) {
    if (!h.inside(x + inward)) {
      w.start = x + inward;
      break;
    }
    t *= h.ratio(x, inward);
    x += inward;
    if (t > kLargestTerm) return w;
    const bool past_mode = (x - m) * outward <= 0;
    if (t > band) {
      w.excluded += t;
    } else if (past_mode) {
      w.start = x;
      w.start_term = t;
      break;
    } else {
      w.ties += t;
    }
  }
  w.done = true;
  return w;
}

// Far out, no table between a and the mode lies within the band; the other
// tail starts at the first count past the mode whose log-probability is at
// most the threshold, found by bisection.
double other_start(const Hypergeometric& h, double m, int outward, double threshold) {
  const int inward = -outward;
  double near = m, far = inward > 0 ? h.hi : h.lo;
  if (h.log_p(far) > threshold) return far + inward;
  // log_p(near) > threshold >= log_p(far)
  while (std::fabs(far - near) > 1) {
    const double mid = std::floor((near + far) / 2);
    (h.log_p(mid) <= threshold ? far : near) = mid;
  }
  return far;
}

}  // namespace

TwoByTwo two_by_two(double a, double b, double c, double d) {
  TwoByTwo out;
  const Hypergeometric h{a + b, a + c, a + b + c + d, a - std::min(a, d), a + std::min(b, c)};
  if (h.lo == h.hi) return out;  // a single table
  if (h.total <= kNormalisedTotal) return normalised(h, a);
  const double log_pa = h.log_p(a);
  const double pa = std::exp(log_pa);
  out.table_probability = pa;
  const double m = mode(h);
  const int outward = a <= m ? -1 : 1;  // from the mode through a
  const double band = std::exp(kTolerance);

  // a's own tail; the other one-sided tail is its complement, which holds
  // the mode and so is not small.
  const double own = pa * tail(h, a, outward);
  const double rest = std::max(0.0, 1 - (own - pa));
  (outward < 0 ? out.less : out.greater) = std::min(1.0, own);
  (outward < 0 ? out.greater : out.less) = std::min(1.0, rest);

  const double var = h.n * (h.k / h.total) * ((h.total - h.k) / h.total) * ((h.total - h.n) / (h.total - 1));
  const bool far = std::fabs(a - m) > kFarDeviations * std::sqrt(var) + kNearSteps &&
                   h.ratio(a, -outward) > band;
  if (!far) {
    const Walk w = walk_across(h, a, m, outward, band);
    if (w.done) {
      const double excluded = pa * w.excluded;
      if (excluded <= 0.5) {
        out.two_sided = 1 - excluded;
      } else {
        const double other = h.inside(w.start) ? w.start_term * tail(h, w.start, -outward) : 0;
        out.two_sided = std::min(1.0, own + pa * (w.ties + other));
      }
      return out;
    }
  }
  const double start = other_start(h, m, outward, log_pa + kTolerance);
  const double other = h.inside(start) ? std::exp(h.log_p(start)) * tail(h, start, -outward) : 0;
  out.two_sided = std::min(1.0, own + other);
  return out;
}

}  // namespace tarvik::fexact
