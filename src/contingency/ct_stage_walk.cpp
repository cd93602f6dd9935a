#include "contingency/ct_stage_walk.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "contingency/ct_lattice.hpp"
#include "kernel/log_gamma.hpp"
#include "kernel/merge_runs.hpp"
#include "kernel/saddle_point.hpp"
#include "kernel/vector_clones.hpp"
#include "kernel/tolerance.hpp"

namespace tarvik::contingency {
namespace {

// A stage is kept in arrays while no more than one cell in kDenseShare is
// empty: an array cell costs a multiply-add per arc, a listed past a few
// merge passes more.
constexpr std::uint64_t kDenseShare = 4;

// Paths of a run settled in the middle of a node that are summed one by one
// rather than from the node's compensated running sums.
constexpr std::size_t kShortRun = 16;

// The partial paths of one stage, node by node: node j's at [start[j],
// start[j + 1]), in ascending past. Listed, each has its past; on the
// lattice, node j's k-th cell has index first_step[j] + k and may be empty.
struct Layer {
  bool lattice = false;
  std::vector<std::size_t> start;
  std::vector<std::int64_t> first_step;
  std::vector<double> past;
  std::vector<double> weight;

  std::size_t size() const { return weight.size(); }
  static std::uint64_t bytes(bool lattice, std::uint64_t paths, std::uint64_t nodes) {
    return paths * sizeof(double) * (lattice ? 1 : 2) + nodes * sizeof(double) * 2;
  }
  std::uint64_t bytes() const { return bytes(lattice, weight.capacity(), start.capacity()); }

  // The paths a layer made ready for `paths` holds room for: the room it has
  // when that is at most a quarter more (fresh pages cost more than they
  // save), else exactly `paths`.
  std::size_t room_for(std::size_t paths) const {
    const std::size_t room = weight.capacity();
    return room >= paths && room <= paths + paths / 4 ? room : paths;
  }

  // Empties the layer and makes room for `paths` paths over `nodes` nodes, as
  // room_for says, so that what the walk counts is what it holds.
  void begin(bool on_lattice, std::size_t nodes, std::size_t paths) {
    if (room_for(paths) != weight.capacity()) {
      *this = Layer{};
    } else {
      start.clear();
      first_step.clear();
      past.clear();
      weight.clear();
    }
    lattice = on_lattice;
    start.reserve(nodes + 1);
    start.push_back(0);
    if (lattice) {
      first_step.reserve(nodes);
    } else {
      past.reserve(paths);
    }
    weight.reserve(paths);
  }
};

// Running sums of one node's weights, for settling a run of its pasts at
// once: below(k) the weight before its k-th path, from(k) that of the k-th
// and those after it; below(n) is the node's total. After take_exact, also
// between(i, j), the weight of the paths i .. j - 1 in the middle of a node.
class NodeSums {
 public:
  void take(const double* weight, std::size_t n) {
    exact_ = false;
    below_.resize(n + 1);
    from_.resize(n + 1);
    // Both sums in one loop, as two independent chains of additions.
    double up = 0, down = 0;
    from_[n] = 0;
    for (std::size_t k = 0; k < n; ++k) {
      below_[k] = up;
      up += weight[k];
      down += weight[n - 1 - k];
      from_[n - 1 - k] = down;
    }
    below_[n] = up;
  }
  double below(std::size_t k) const { return below_[k]; }
  double from(std::size_t k) const { return from_[k]; }
  double total() const { return below_.back(); }
  // A difference of two running sums would lose the digits of a light middle
  // between heavy ends; the sums kept with their rounding errors do not.
  double between(std::size_t i, std::size_t j) const {
    const double a = high_[j], b = -high_[i];
    const double sum = a + b;
    const double part = sum - a;
    const double error = (a - (sum - part)) + (b - part);
    return sum + (error + (low_[j] - low_[i]));
  }
  std::uint64_t bytes() const {
    return (below_.capacity() + from_.capacity() + high_.capacity() + low_.capacity()) *
           sizeof(double);
  }
  // Running sums as an unevaluated pair high + low, each addition's rounding
  // error gathered into low: once for the weights of the last take.
  void take_exact(const double* weight, std::size_t n) {
    if (exact_) return;
    exact_ = true;
    high_.resize(n + 1);
    low_.resize(n + 1);
    double high = 0, low = 0;
    for (std::size_t k = 0; k < n; ++k) {
      high_[k] = high;
      low_[k] = low;
      const double sum = high + weight[k];
      const double part = sum - high;
      low += (high - (sum - part)) + (weight[k] - part);
      high = sum;
    }
    high_[n] = high;
    low_[n] = low;
  }

 private:
  std::vector<double> below_, from_, high_, low_;
  bool exact_ = false;
};

// A run of node j's paths [a, b) that goes on along the arc at x index kx to
// node `target` of the next stage, its weights times `factor`.
struct Run {
  std::int32_t target;
  std::int32_t node;
  std::int32_t kx;
  std::size_t a, b;
  double factor;
};

struct Entry {
  double past;
  double weight;
};

// into[k] += w[k] * factor, the walk's innermost loop: wider vectors where the
// processor has them, with the same roundings (no contraction).
TARVIK_VECTOR_CLONES void add_scaled(double* __restrict into, const double* __restrict w,
                                     std::size_t n, double factor) {
  for (std::size_t k = 0; k < n; ++k) into[k] += w[k] * factor;
}

// The first k in [lo, hi) where pred turns false; pred holds on a prefix.
template <class Pred>
std::size_t first_false(std::size_t lo, std::size_t hi, Pred&& pred) {
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (pred(mid)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// The same from a guess: steps from it while the guess is near, then halves.
template <class Pred>
std::size_t first_false_near(std::size_t lo, std::size_t hi, double guess, Pred&& pred) {
  if (!(guess > static_cast<double>(lo))) guess = static_cast<double>(lo);
  if (!(guess < static_cast<double>(hi))) guess = static_cast<double>(hi);
  std::size_t g = static_cast<std::size_t>(guess);
  for (int step = 0; step < 4; ++step) {
    if (g > lo && !pred(g - 1)) {
      --g;
    } else if (g < hi && pred(g)) {
      ++g;
    } else {
      return g;
    }
  }
  return g > lo && !pred(g - 1) ? first_false(lo, g, pred) : first_false(g, hi, pred);
}

// The first k in [lo, hi) where pred turns false, stepping out from lo in
// doubling strides: cheap when the boundary lies near lo.
template <class Pred>
std::size_t first_false_from(std::size_t lo, std::size_t hi, Pred&& pred) {
  if (lo >= hi || !pred(lo)) return lo;
  std::size_t good = lo, stride = 1;
  for (;;) {
    const std::size_t probe = hi - good > stride ? good + stride : hi;
    if (probe == hi || !pred(probe)) return first_false(good + 1, probe, pred);
    good = probe;
    stride *= 2;
  }
}

// e^L as m 2^e with m in [1, 2): a probability far below the range of a
// double keeps its digits until it is multiplied into one that matters.
void split_exp(double log_value, double& m, int& e) {
  const double whole = std::max(std::floor(log_value * std::numbers::log2e), -1e9);
  e = static_cast<int>(whole);
  m = std::exp(log_value - whole * std::numbers::ln2);
}

// ldexp(x, e) without the library call where 2^e is a normal double: a
// product by an exact power of two rounds once, as ldexp does.
double times_power_of_two(double x, int e) {
  if (e < -1022 || e > 1023) return std::ldexp(x, e);
  return x * std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52);
}

// The saddle-point weights of the arcs of one node v of stage s, x
// ascending: P(U_s = v, x_(s+1) = x) = P(U_s = v) h(x), with U_s the row-1
// count of the first s columns and h the hypergeometric probability of x
// among the b - v row-1 observations left, as m 2^e. Every kAnchorEvery
// arcs the saddle-point form anchors the term; between, the ratio of
// neighbouring terms walks on, so that rounding builds up over a few
// steps only.
class ArcTerms {
 public:
  static constexpr std::int64_t kAnchorEvery = 64;

  // log_p: ln P(U_s = v); successes: c_(s+1); failures: the observations
  // after column s + 1; draws: b - v.
  void start(double log_p, double successes, double failures, double draws, std::int64_t first) {
    log_p_ = log_p;
    c_ = successes;
    f_ = failures;
    d_ = draws;
    first_ = first;
  }
  // Moves to x: the first arc or the one after the last.
  void at(std::int64_t x) {
    if ((x - first_) % kAnchorEvery == 0) {
      split_exp(log_p_ + kernel::log_hypergeometric_probability(static_cast<double>(x), c_, f_, d_),
                m_, e_);
      return;
    }
    const double before = static_cast<double>(x - 1);
    m_ *= ((c_ - before) * (d_ - before)) / ((before + 1) * (f_ - d_ + before + 1));
    if (m_ < 0x1p-500 || m_ > 0x1p500) {
      int shift = 0;
      m_ = std::frexp(m_, &shift);
      e_ += shift;
    }
  }
  double share() const { return times_power_of_two(m_, e_); }
  // The term over P(U_(s+1) = u) = m 2^e: the weight that the arc carries a
  // partial table's share of node v into a share of node u.
  double factor(double m, int e) const { return times_power_of_two(m_ / m, e_ - e); }

 private:
  double log_p_ = 0, c_ = 0, f_ = 0, d_ = 0;
  std::int64_t first_ = 0;
  double m_ = 0;
  int e_ = 0;
};

// The per-node scale of the weights reaching a node: the whole number nearest
// ln C(n_s, u), n_s the observations of the first s columns. Any scale would
// do; this one keeps every weight within a factor e of its share of the
// node, and a whole number keeps differences of scales exact.
void node_scales(const CtNetwork& net, std::size_t s, double columns_total,
                 std::vector<double>& out) {
  const CtStage& stage = net.stages[s];
  out.resize(static_cast<std::size_t>(stage.count));
  const double ln_n = kernel::log_gamma(columns_total + 1);
  for (std::size_t j = 0; j < out.size(); ++j) {
    const double u = static_cast<double>(stage.lo) + static_cast<double>(j);
    out[j] = std::round(ln_n - kernel::log_gamma(u + 1) - kernel::log_gamma(columns_total - u + 1));
  }
}

class StageWalk {
 public:
  StageWalk(const CtNetwork& net, const CtWalk& walk, frame::PacedCheck& budget,
            std::uint64_t memory, CtPasts pasts, CtWeights weights)
      : net_(net), walk_(walk), budget_(budget), memory_(memory),
        saddle_(weights == CtWeights::saddle_point) {
    if (pasts == CtPasts::automatic) lattice_ = ct_find_lattice(net);
    if (saddle_) {
      for (const CtColumn& column : net.columns) total_ += column.total;
      b_ = net.stages.back().lo;
    } else {
      total_scale_ = net.stages[0].scale[0];
      total_weight_ = net.stages[0].weight[0];
    }
    // A past drifts by less than the tolerance at each merge, here and in the
    // pool walk, and by the rounding of its sums; twice that over every
    // column keeps a table near a boundary in the walk whichever way either
    // walk rounds it.
    double magnitude = std::abs(walk.observed) + std::abs(walk.centre);
    for (const CtColumn& column : net.columns) {
      double top = 0;
      for (double g : column.increment) top = std::max(top, std::abs(g));
      magnitude += top;
    }
    const double columns = static_cast<double>(net.columns.size());
    margin_ = 2 * (columns + 2) *
              (kernel::statistic_tolerance() + 4 * std::numeric_limits<double>::epsilon() * magnitude);
    // Completions this close are one value told apart only by rounding.
    flat_ = 8 * (columns + 2) * std::numeric_limits<double>::epsilon() * magnitude;
    const double f = kernel::statistic_tolerance();
    below_ = walk.observed - f;
    above_ = walk.observed + f;
    reach_ = std::abs(walk.observed - walk.centre) - f;
    centred_ = walk.rule == CtTailRule::every_tail && reach_ > 0;
    if (walk.rule != CtTailRule::flag) {
      cuts_[cut_count_++] = below_;
      cuts_[cut_count_++] = above_;
      if (centred_) {
        cuts_[cut_count_++] = walk.centre - reach_;
        cuts_[cut_count_++] = walk.centre + reach_;
      }
      std::sort(cuts_, cuts_ + cut_count_);
      if (lattice_) inverse_unit_ = 1 / lattice_->unit;
    }
  }

  CtStageWalkOutcome run() {
    if (budget_.check()) return stopped();
    cur_.begin(lattice_.has_value(), 1, 1);
    if (cur_.lattice) cur_.first_step.push_back(0);
    if (!cur_.lattice) cur_.past.push_back(0.0);
    cur_.weight.push_back(1.0);
    cur_.start.push_back(1);
    scale_.assign(1, 0.0);  // the weight 1 of the empty table is its own scale
    log_p_.assign(1, 0.0);  // P(U_0 = 0) = 1
    const std::size_t c = net_.columns.size();
    for (std::size_t s = 0; s < c && cur_.size() > 0; ++s) {
      budget_.budget().set_fraction(static_cast<double>(s) / static_cast<double>(c));
      placed_before_ = placed_;
      placed_ += net_.columns[s].total;
      const auto next_nodes = static_cast<std::size_t>(net_.stages[s + 1].count);
      if (saddle_) {
        next_log_p_.assign(next_nodes, std::numeric_limits<double>::quiet_NaN());
        next_p_m_.resize(next_nodes);
        next_p_e_.resize(next_nodes);
      } else {
        node_scales(net_, s + 1, placed_, next_scale_);
      }
      if (!expand(s)) return stopped();
      if (!build(s + 1)) return outcome_;
      std::swap(cur_, next_);
      std::swap(scale_, next_scale_);
      std::swap(log_p_, next_log_p_);
      stats_.states += static_cast<std::int64_t>(cur_.size());
      stats_.peak_states = std::max(stats_.peak_states, static_cast<std::int64_t>(cur_.size()));
      if (cur_.lattice) ++stats_.lattice_stages;
    }
    return end(frame::Ending{});
  }

 private:
  CtStageWalkOutcome end(const frame::Ending& how) {
    outcome_.ending = how;
    outcome_.stats = stats_;
    return outcome_;
  }
  CtStageWalkOutcome stopped() { return end(budget_.budget().ending()); }

  // ln P(U_s = u) for node j of the stage being expanded (saddle point).
  double log_p(std::size_t s, std::size_t j) {
    double& known = log_p_[j];
    if (std::isnan(known)) known = stage_log_p(s, j, placed_before_);
    return known;
  }
  double stage_log_p(std::size_t s, std::size_t j, double placed) const {
    const double u = static_cast<double>(net_.stages[s].lo) + static_cast<double>(j);
    return kernel::log_hypergeometric_probability(u, placed, total_ - placed, b_);
  }
  // P(U_(s+1) = u) of node t of the next stage, as m 2^e.
  void next_p(std::size_t s, std::size_t t, double& m, int& e) {
    double& known = next_log_p_[t];
    if (std::isnan(known)) {
      known = stage_log_p(s + 1, t, placed_);
      split_exp(known, next_p_m_[t], next_p_e_[t]);
    }
    m = next_p_m_[t];
    e = next_p_e_[t];
  }
  // Readies the arc terms of node j of stage s for its arcs from `first`.
  void start_arcs(std::size_t s, std::size_t j, std::int64_t first) {
    const double v = static_cast<double>(net_.stages[s].lo) + static_cast<double>(j);
    arcs_.start(log_p(s, j), net_.columns[s].total, total_ - placed_, b_ - v, first);
  }
  double arc_factor(std::size_t s, std::size_t t) {
    double m = 0;
    int e = 0;
    next_p(s, t, m, e);
    return arcs_.factor(m, e);
  }

  // The past that element k of node j takes along the arc at kx of column s.
  double past_along(std::size_t s, std::size_t j, std::size_t kx, std::size_t k) const {
    const CtColumn& column = net_.columns[s];
    if (!cur_.lattice) return cur_.past[k] + column.increment[kx];
    const std::int64_t u = std::int64_t{net_.stages[s].lo} + static_cast<std::int64_t>(j) +
                           column.x_lo + static_cast<std::int64_t>(kx);
    return lattice_->past(s + 1, u, lattice_step(s, j, kx, k));
  }
  // past_along(s, j, kx, k) for one arc, with what its paths share worked
  // out once: the same sums, so the same pasts.
  struct ArcPasts {
    const double* listed = nullptr;
    double increment = 0;
    double origin = 0, unit = 1;  // lattice: origin + unit * (first + k)
    std::int64_t first = 0;
    double operator()(std::size_t k) const {
      if (listed) return listed[k] + increment;
      return origin + unit * static_cast<double>(first + static_cast<std::int64_t>(k));
    }
  };
  ArcPasts arc_pasts(std::size_t s, std::size_t j, std::size_t kx) const {
    const CtColumn& column = net_.columns[s];
    ArcPasts out;
    if (!cur_.lattice) {
      out.listed = cur_.past.data();
      out.increment = column.increment[kx];
      return out;
    }
    const std::int64_t u = std::int64_t{net_.stages[s].lo} + static_cast<std::int64_t>(j) +
                           column.x_lo + static_cast<std::int64_t>(kx);
    out.origin = lattice_->base[s + 1] + lattice_->beta * static_cast<double>(u);
    out.unit = lattice_->unit;
    out.first = cur_.first_step[j] - static_cast<std::int64_t>(cur_.start[j]) +
                lattice_->step[s][kx];
    return out;
  }
  // The lattice index that element k of node j takes along the arc at kx of
  // column s, from an array or from a listed past.
  std::int64_t lattice_step(std::size_t s, std::size_t j, std::size_t kx, std::size_t k) const {
    if (!cur_.lattice) {
      const std::int64_t u = std::int64_t{net_.stages[s].lo} + static_cast<std::int64_t>(j);
      return lattice_->index(s, u, cur_.past[k]) + lattice_->step[s][kx];
    }
    return cur_.first_step[j] + static_cast<std::int64_t>(k - cur_.start[j]) +
           lattice_->step[s][kx];
  }

  // Settles what the arcs of column s settle and lists the runs that go on.
  bool expand(std::size_t s) {
    if (walk_.rule != CtTailRule::flag) return expand_cells(s);
    const double f = kernel::statistic_tolerance();
    const double x = walk_.observed, d = walk_.centre;
    const std::int32_t h = walk_.two_sided;
    // Rule 5's distance from the centre, and the bounds within and beyond it
    // by a margin wider than the later sums can move a past.
    const double far = std::abs(x - d) - f;
    const double inner = far - margin_, outer = far + margin_;
    const CtColumn& column = net_.columns[s];
    const CtStage& to = net_.stages[s + 1];
    CtTails& tails = outcome_.shares;
    return each_arc(s, [&](std::size_t j, std::size_t s0, std::size_t s1, std::int64_t xv,
                           std::size_t kx, std::size_t t) {
        const std::int32_t v = net_.stages[s].lo + static_cast<std::int32_t>(j);
        const double mx = to.longest[t], mn = to.shortest[t];
        // A settled arc adds its weight times the node's remaining weight, over
        // the weight of all tables.
        const double ln_arc = saddle_ ? 0 : column.log_weight[kx];
        auto share = [&] {
          if (saddle_) return arcs_.share();
          return std::exp(ln_arc + ((scale_[j] + to.scale[t]) - total_scale_)) *
                 (to.weight[t] / total_weight_);
        };
        auto p = [&](std::size_t k) { return past_along(s, j, kx, k); };
        // Where a bound on the past falls among the node's pasts: on the
        // lattice computed, then confirmed by the rule itself.
        const double origin =
            cur_.lattice ? lattice_->past(s + 1, std::int64_t{v} + xv, lattice_step(s, j, kx, s0))
                         : 0;
        auto boundary = [&](std::size_t lo, std::size_t hi, double bound, auto&& pred) {
          if (!cur_.lattice) return first_false(lo, hi, pred);
          const double guess = static_cast<double>(s0) + (bound - origin) / lattice_->unit;
          return first_false_near(lo, hi, guess, pred);
        };
        std::size_t a = s0, b = s1;
        if (h == 0) {
          a = boundary(s0, s1, x - f - mx, [&](std::size_t k) { return x - f > mx + p(k); });
          b = boundary(s0, s1, x + f - mn, [&](std::size_t k) { return !(mn + p(k) > x + f); });
          b = std::max(a, b);
          if (a > s0 || b < s1) {
            const double w = share();
            tails.left += w * sums_.below(a - s0);
            tails.right += w * sums_.from(b - s0);
          }
        } else if (h == 1) {
          const double up = std::abs(x - f - d), down = -std::abs(x - d + f);
          a = boundary(s0, s1, down + d - mx,
                       [&](std::size_t k) { return (mx + p(k)) - d <= down; });
          b = boundary(s0, s1, up + d - mn,
                       [&](std::size_t k) { return !((mn + p(k)) - d >= up); });
          if (b <= a) {
            tails.two_sided += share() * sums_.total();
            return;
          }
          if (a > s0 || b < s1) {
            tails.two_sided += share() * (sums_.below(a - s0) + sums_.from(b - s0));
          }
        } else if (far > 0) {
          // Only single-valued completions settle, each to the point and, at
          // the distance, to the two-sided weight: sub-networks wholly beyond
          // it on either side go to both at once.
          a = boundary(s0, s1, d - outer - mx,
                       [&](std::size_t k) { return (mx + p(k)) - d <= -outer; });
          b = boundary(a, s1, d + outer - mn,
                       [&](std::size_t k) { return !((mn + p(k)) - d >= outer); });
          if (a > s0 || b < s1) {
            const double w = share() * (sums_.below(a - s0) + sums_.from(b - s0));
            tails.point += w;
            tails.two_sided += w;
          }
        }
        // Sub-networks wholly inside the distance reach the two-sided weight
        // by no rule: with H = 1 they end on the point at their first
        // single-valued node, whichever it is, and so all of them at once.
        std::size_t i0 = b, i1 = b;
        const double inside_lo = d - inner - mn, inside_hi = d + inner - mx;  // open bounds
        if (h != 0 && inner > 0 && a < b && inside_lo < inside_hi && inside_hi > p(a) &&
            inside_lo < p(b - 1)) {
          i0 = boundary(a, b, d - inner - mn,
                        [&](std::size_t k) { return !((mn + p(k)) - d > -inner); });
          i1 = boundary(i0, b, d + inner - mx,
                        [&](std::size_t k) { return (mx + p(k)) - d < inner; });
          if (i1 > i0) {
            sums_.take_exact(cur_.weight.data() + s0, s1 - s0);
            tails.point += share() * sums_.between(i0 - s0, i1 - s0);
          }
        }
        budget_.count(1 + (i0 - a) + (b - i1));
        if (i0 == a && i1 == b) return;
        const std::size_t ranges[2][2] = {{a, i0}, {i1, b}};
        if (mx - f <= mn && mn <= mx + f) {
          // Every completion has one statistic: the point, and the two-sided
          // weight where that statistic lies far enough from the centre.
          double point = 0, two_sided = 0;
          for (const auto& range : ranges) {
            for (std::size_t k = range[0]; k < range[1]; ++k) {
              const double w = cur_.weight[k];
              point += w;
              if (std::abs(mx + p(k) - d) >= far) two_sided += w;
            }
          }
          const double w = share();
          tails.point += w * point;
          tails.two_sided += w * two_sided;
          return;
        }
        const double factor =
            saddle_ ? arc_factor(s, t) : std::exp(ln_arc + (scale_[j] - next_scale_[t]));
        for (const auto& range : ranges) {
          if (range[0] == range[1]) continue;
          runs_.push_back({static_cast<std::int32_t>(t), static_cast<std::int32_t>(j),
                           static_cast<std::int32_t>(kx), range[0], range[1], factor});
        }
    });
  }

  // Runs arc(j, s0, s1, x, kx, t) for every arc of column s leaving a node j
  // with partial paths [s0, s1), x ascending (kx its index in the column, t
  // its to-node), the node's running sums and arc terms readied; false when
  // the budget stopped it.
  template <class Arc>
  bool each_arc(std::size_t s, Arc&& arc) {
    const CtColumn& column = net_.columns[s];
    const CtStage& to = net_.stages[s + 1];
    runs_.clear();
    for (std::size_t j = 0; j + 1 < cur_.start.size(); ++j) {
      const std::size_t s0 = cur_.start[j], s1 = cur_.start[j + 1];
      if (s0 == s1) continue;
      const std::int32_t v = net_.stages[s].lo + static_cast<std::int32_t>(j);
      const CtArcRange arcs = ct_arcs_from(net_, s + 1, static_cast<std::int32_t>(j));
      sums_.take(cur_.weight.data() + s0, s1 - s0);
      if (saddle_) start_arcs(s, j, arcs.first);
      for (std::int64_t xv = arcs.first; xv <= arcs.last; ++xv) {  // last may be INT32_MAX
        const auto kx = static_cast<std::size_t>(xv - column.x_lo);
        const auto t = static_cast<std::size_t>(v + xv - to.lo);
        if (saddle_) arcs_.at(xv);
        arc(j, s0, s1, xv, kx, t);
      }
      if (budget_.check()) return false;
    }
    return true;
  }

  // The cell of a statistic under the native tails: 0, 1, 2 for below,
  // within and above the tolerance of x; with every tail, plus 0, 3 or 6 for
  // at least the reach below d, nearer, or at least the reach above. The
  // cell never falls as the statistic rises.
  int cell(double statistic) const {
    const int one = statistic < below_ ? 0 : (statistic > above_ ? 2 : 1);
    if (!centred_) return one;
    const double from_centre = statistic - walk_.centre;
    return one + (from_centre <= -reach_ ? 0 : (from_centre >= reach_ ? 6 : 3));
  }

  // Adds `weight`, a share of all tables, to the tails of cell `c`.
  void add_to_cell(int c, double weight) {
    CtTails& tails = outcome_.shares;
    switch (c % 3) {
      case 0:
        tails.left += weight;
        break;
      case 1:
        tails.point += weight;
        break;
      default:
        tails.right += weight;
    }
    if (c / 3 != 1) tails.two_sided += weight;
  }

  // Where cell(p(k) + mx), the cell of the longest completion of path k,
  // steps up over a node's paths [s0, s1), p rising with k: value[i] on
  // [at[i], at[i + 1]), at[count] = s1.
  struct CellSteps {
    static constexpr std::size_t kMost = 9;  // the cells there are
    std::size_t at[kMost + 1];
    int value[kMost];
    std::size_t count = 0;
  };

  // The first k in [lo, hi) where pred, true on a prefix, turns false. On
  // the lattice it starts at the path past the point where the completion
  // `end` reaches `cut`, as cuts fall between lattice pasts; a list halves,
  // or strides from lo when the turn is likely near.
  template <class Pred>
  std::size_t turn(std::size_t s0, std::size_t lo, std::size_t hi, double origin, double cut,
                   double end, bool near_lo, Pred&& pred) const {
    if (cur_.lattice) {
      const double guess = static_cast<double>(s0) + 1 + (cut - end - origin) * inverse_unit_;
      return first_false_near(lo, hi, guess, pred);
    }
    return near_lo ? first_false_from(lo, hi, pred) : first_false(lo, hi, pred);
  }

  // The steps of the longest completion's cell. Each search jumps over the
  // cells that no path reaches, and keeps the cell it found.
  template <class Past>
  void cell_steps(std::size_t s0, std::size_t s1, double mx, const Past& p, double origin,
                  CellSteps& out) const {
    std::size_t k = s0;
    int now = cell(p(k) + mx);
    const int last = cell(p(s1 - 1) + mx);
    out.at[0] = s0;
    out.value[0] = now;
    out.count = 1;
    while (now != last && out.count < CellSteps::kMost) {
      std::size_t seen = s1;
      int seen_cell = now;
      k = turn(s0, k + 1, s1, origin, next_cut(p(k) + mx), mx, out.count > 1, [&](std::size_t q) {
        const int c = cell(p(q) + mx);
        if (c > now) {
          seen = q;
          seen_cell = c;
        }
        return c <= now;
      });
      if (k >= s1) break;
      now = seen == k ? seen_cell : cell(p(k) + mx);
      out.at[out.count] = k;
      out.value[out.count++] = now;
    }
    out.at[out.count] = s1;
  }

  // The lowest cut above a statistic, and the highest at or below it (the
  // statistic itself where there is none).
  double next_cut(double statistic) const {
    for (std::size_t q = 0; q < cut_count_; ++q) {
      if (cuts_[q] > statistic) return cuts_[q];
    }
    return statistic;
  }
  double cut_below(double statistic) const {
    for (std::size_t q = cut_count_; q > 0; --q) {
      if (cuts_[q - 1] <= statistic) return cuts_[q - 1];
    }
    return statistic;
  }

  // expand() under the native tails. The cells of a path's shortest and
  // longest completions both climb with its past, the shortest's never above
  // the longest's, and the cell is monotone: where they agree every
  // completion lies in that cell and the run settles at once; where they
  // differ the paths straddle a cut and go on. Over the paths where the
  // longest completion's cell is v, those whose shortest reaches v are a
  // final run.
  bool expand_cells(std::size_t s) {
    const CtColumn& column = net_.columns[s];
    const CtStage& to = net_.stages[s + 1];
    return each_arc(s, [&](std::size_t j, std::size_t s0, std::size_t s1, std::int64_t,
                           std::size_t kx, std::size_t t) {
        const double mx = to.longest[t];
        const double mn = mx - to.shortest[t] <= flat_ ? mx : to.shortest[t];
        const ArcPasts p = arc_pasts(s, j, kx);
        const double origin = cur_.lattice ? p(s0) : 0;
        CellSteps high;
        cell_steps(s0, s1, mx, p, origin, high);
        const int lowest = cell(p(s0) + mn);  // no shortest completion's cell is lower
        double share = -1;  // the arc's share of all tables, once asked
        double factor = -1;
        auto settle = [&](std::size_t a, std::size_t b, int c) {
          if (share < 0) {
            share = saddle_ ? arcs_.share()
                            : std::exp(column.log_weight[kx] +
                                       ((scale_[j] + to.scale[t]) - total_scale_)) *
                                  (to.weight[t] / total_weight_);
          }
          add_to_cell(c, share * weight_between(s0, s1, a, b));
        };
        auto go_on = [&](std::size_t a, std::size_t b) {
          if (factor < 0) {
            factor = saddle_ ? arc_factor(s, t)
                             : std::exp(column.log_weight[kx] + (scale_[j] - next_scale_[t]));
          }
          if (!runs_.empty() && runs_.back().b == a &&
              runs_.back().kx == static_cast<std::int32_t>(kx) &&
              runs_.back().node == static_cast<std::int32_t>(j)) {
            runs_.back().b = b;
          } else {
            runs_.push_back({static_cast<std::int32_t>(t), static_cast<std::int32_t>(j),
                             static_cast<std::int32_t>(kx), a, b, factor});
          }
        };
        for (std::size_t i = 0; i < high.count; ++i) {
          const std::size_t a = high.at[i], b = high.at[i + 1];
          const int v = high.value[i];
          auto short_of = [&](std::size_t q) { return cell(p(q) + mn) < v; };
          std::size_t from = a;
          if (v > lowest) {
            if (short_of(b - 1)) {
              from = b;
            } else if (b - a > 1) {
              from = turn(s0, a, b - 1, origin, cut_below(p(a) + mx), mn, false, short_of);
            }
          }
          if (from > a) go_on(a, from);
          if (from < b) settle(from, b, v);
        }
        budget_.count(2 * high.count);
    });
  }

  // The weight of node paths [a, b) of the node at [s0, s1), summed directly
  // at either end and with the rounding errors kept in between. A short run
  // in between (the tables tied with x, often) is summed on its own, sparing
  // the pass over the whole node.
  double weight_between(std::size_t s0, std::size_t s1, std::size_t a, std::size_t b) {
    if (a == s0) return sums_.below(b - s0);
    if (b == s1) return sums_.from(a - s0);
    if (b - a <= kShortRun) {
      double w = 0;
      for (std::size_t k = a; k < b; ++k) w += cur_.weight[k];
      return w;
    }
    sums_.take_exact(cur_.weight.data() + s0, s1 - s0);
    return sums_.between(a - s0, b - s0);
  }

  // The next stage from the runs, grouped by target node.
  bool build(std::size_t s) {
    const auto nodes = static_cast<std::size_t>(net_.stages[s].count);
    std::vector<std::size_t> first(nodes + 1, 0);
    for (const Run& r : runs_) ++first[static_cast<std::size_t>(r.target) + 1];
    for (std::size_t t = 0; t < nodes; ++t) first[t + 1] += first[t];
    order_.resize(runs_.size());
    {
      std::vector<std::size_t> at(first.begin(), first.end() - 1);
      for (std::size_t r = 0; r < runs_.size(); ++r) {
        order_[at[static_cast<std::size_t>(runs_[r].target)]++] = r;
      }
    }
    // What the next stage needs, before it is allocated. Arrays serve while
    // they would hold few empty cells; a list holds only the pasts reached.
    const bool dense = lattice_ && (cur_.lattice || lattice_->recoverable);
    std::uint64_t paths = 0, cells = 0, widest = 0;
    for (std::size_t t = 0; t < nodes; ++t) {
      std::uint64_t in = 0;
      std::int64_t lo = 0, hi = -1;
      for (std::size_t q = first[t]; q < first[t + 1]; ++q) {
        const Run& r = runs_[order_[q]];
        in += r.b - r.a;
        if (dense) {
          const auto j = static_cast<std::size_t>(r.node), kx = static_cast<std::size_t>(r.kx);
          const std::int64_t k0 = lattice_step(s - 1, j, kx, r.a);
          const std::int64_t k1 = lattice_step(s - 1, j, kx, r.b - 1);
          if (q == first[t] || k0 < lo) lo = k0;
          if (q == first[t] || k1 > hi) hi = k1;
        }
      }
      paths += in;
      widest = std::max(widest, in);
      if (dense && hi >= lo) {
        const auto width = static_cast<std::uint64_t>(hi - lo) + 1;
        cells += width;
        widest = std::max(widest, width);
      }
    }
    const bool lattice = dense && cells <= kDenseShare * paths;
    const std::uint64_t scratch = widest * (2 * sizeof(Entry) + sizeof(double)) +
                                  runs_.size() * sizeof(Run) +
                                  order_.size() * sizeof(std::size_t) + sums_.bytes();
    const auto room = next_.room_for(static_cast<std::size_t>(lattice ? cells : paths));
    const std::uint64_t need = cur_.bytes() + scratch + Layer::bytes(lattice, room, nodes + 1);
    stats_.peak_bytes = std::max(stats_.peak_bytes, need);
    if (need > memory_) {
      end(frame::Ending::memory(need));
      return false;
    }
    next_.begin(lattice, nodes, static_cast<std::size_t>(lattice ? cells : paths));
    for (std::size_t t = 0; t < nodes; ++t) {
      if (lattice) {
        gather_cells(s, first[t], first[t + 1]);
      } else {
        gather_list(s, first[t], first[t + 1]);
      }
      next_.start.push_back(next_.weight.size());
      budget_.count(next_.start[t + 1] - next_.start[t]);
      if (budget_.check()) {
        stopped();
        return false;
      }
    }
    if (next_.lattice && next_.size() > kDenseShare * filled()) {
      const std::uint64_t listed = need + Layer::bytes(false, filled(), nodes);
      stats_.peak_bytes = std::max(stats_.peak_bytes, listed);
      if (listed > memory_) {
        end(frame::Ending::memory(listed));
        return false;
      }
      to_list(s);
    }
    return true;
  }

  std::size_t filled() const {
    return static_cast<std::size_t>(
        std::count_if(next_.weight.begin(), next_.weight.end(), [](double w) { return w != 0; }));
  }

  // One node of a listed stage: its runs, each sorted, merged into one list,
  // pasts within the tolerance of the first of a group joined into it.
  void gather_list(std::size_t s, std::size_t q0, std::size_t q1) {
    merge_.clear();
    bounds_.assign(1, 0);
    for (std::size_t q = q0; q < q1; ++q) {
      const Run& r = runs_[order_[q]];
      const auto j = static_cast<std::size_t>(r.node), kx = static_cast<std::size_t>(r.kx);
      for (std::size_t k = r.a; k < r.b; ++k) {
        const double w = cur_.weight[k] * r.factor;
        if (w != 0) merge_.push_back({past_along(s - 1, j, kx, k), w});
      }
      if (merge_.size() > bounds_.back()) bounds_.push_back(merge_.size());
    }
    kernel::merge_runs(merge_, spare_, bounds_,
                       [](const Entry& l, const Entry& r) { return l.past < r.past; });
    const double f = kernel::statistic_tolerance();
    // The anchor itself always joins: a past at infinity differs from itself
    // by NaN, and must not hold the loop.
    for (std::size_t k = 0; k < merge_.size();) {
      const double anchor = merge_[k].past;
      double w = merge_[k++].weight;
      for (; k < merge_.size() && merge_[k].past - anchor < f; ++k) w += merge_[k].weight;
      next_.past.push_back(anchor);
      next_.weight.push_back(w);
    }
  }

  // One node of a lattice stage: its runs added into an array over the
  // lattice indices they reach, without the empty cells at either end.
  void gather_cells(std::size_t s, std::size_t q0, std::size_t q1) {
    std::int64_t lo = 0, hi = -1;
    for (std::size_t q = q0; q < q1; ++q) {
      const Run& r = runs_[order_[q]];
      const auto j = static_cast<std::size_t>(r.node), kx = static_cast<std::size_t>(r.kx);
      const std::int64_t k0 = lattice_step(s - 1, j, kx, r.a);
      const std::int64_t k1 = lattice_step(s - 1, j, kx, r.b - 1);
      if (q == q0 || k0 < lo) lo = k0;
      if (q == q0 || k1 > hi) hi = k1;
    }
    cells_.assign(hi >= lo ? static_cast<std::size_t>(hi - lo + 1) : 0, 0.0);
    for (std::size_t q = q0; q < q1; ++q) {
      const Run& r = runs_[order_[q]];
      const auto j = static_cast<std::size_t>(r.node), kx = static_cast<std::size_t>(r.kx);
      const double factor = r.factor;
      if (!cur_.lattice) {
        for (std::size_t k = r.a; k < r.b; ++k) {
          const auto at = static_cast<std::size_t>(lattice_step(s - 1, j, kx, k) - lo);
          cells_[at] += cur_.weight[k] * factor;
        }
        continue;
      }
      const auto at = static_cast<std::size_t>(lattice_step(s - 1, j, kx, r.a) - lo);
      add_scaled(cells_.data() + at, cur_.weight.data() + r.a, r.b - r.a, factor);
    }
    std::size_t a = 0, b = cells_.size();
    while (a < b && cells_[a] == 0) ++a;
    while (b > a && cells_[b - 1] == 0) --b;
    next_.first_step.push_back(lo + static_cast<std::int64_t>(a));
    next_.weight.insert(next_.weight.end(), cells_.begin() + static_cast<std::ptrdiff_t>(a),
                        cells_.begin() + static_cast<std::ptrdiff_t>(b));
  }

  // A lattice stage too sparse for arrays becomes a list for the rest of the
  // walk.
  void to_list(std::size_t s) {
    Layer list;
    list.begin(false, next_.start.size() - 1, filled());
    for (std::size_t t = 0; t + 1 < next_.start.size(); ++t) {
      const std::int64_t u = std::int64_t{net_.stages[s].lo} + static_cast<std::int64_t>(t);
      for (std::size_t k = next_.start[t]; k < next_.start[t + 1]; ++k) {
        if (next_.weight[k] == 0) continue;
        const std::int64_t step = next_.first_step[t] + static_cast<std::int64_t>(k - next_.start[t]);
        list.past.push_back(lattice_->past(s, u, step));
        list.weight.push_back(next_.weight[k]);
      }
      list.start.push_back(list.weight.size());
    }
    next_ = std::move(list);
  }

  const CtNetwork& net_;
  const CtWalk& walk_;
  frame::PacedCheck& budget_;
  std::uint64_t memory_;
  bool saddle_;
  std::optional<CtLattice> lattice_;
  double total_scale_ = 0, total_weight_ = 1;  // of all tables
  double margin_ = 0, flat_ = 0;
  double below_ = 0, above_ = 0, reach_ = 0;  // the native tails' cuts
  bool centred_ = false;  // with the cuts at the reach from d
  // The cuts ascending and the lattice's 1 / unit, for where searches start.
  double cuts_[4] = {};
  std::size_t cut_count_ = 0;
  double inverse_unit_ = 1;
  // Saddle point: N and b; the observations of the columns before the stage
  // being expanded and up to its column; ln P(U = u) by node of that stage
  // and the next (NaN until asked), the next stage's also as m 2^e.
  double total_ = 0, b_ = 0;
  double placed_before_ = 0, placed_ = 0;
  std::vector<double> log_p_, next_log_p_, next_p_m_;
  std::vector<int> next_p_e_;
  ArcTerms arcs_;
  Layer cur_, next_;
  std::vector<double> scale_, next_scale_;
  std::vector<Run> runs_;
  std::vector<std::size_t> order_, bounds_;
  std::vector<Entry> merge_, spare_;
  std::vector<double> cells_;
  NodeSums sums_;
  CtStageWalkOutcome outcome_;
  CtStageWalkStats stats_;
};

}  // namespace

CtStageWalkOutcome ct_stage_walk(const CtNetwork& net, const CtWalk& walk,
                                 frame::PacedCheck& budget, std::uint64_t memory,
                                 CtPasts pasts, CtWeights weights) {
  return StageWalk(net, walk, budget, memory, pasts, weights).run();
}

}  // namespace tarvik::contingency
