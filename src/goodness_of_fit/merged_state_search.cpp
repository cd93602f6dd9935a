#include "goodness_of_fit/merged_state_search.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "goodness_of_fit/factor_walk.hpp"
#include "goodness_of_fit/fit_terms.hpp"
#include "goodness_of_fit/growing_array.hpp"
#include "goodness_of_fit/interval_sums.hpp"
#include "goodness_of_fit/least_double.hpp"
#include "goodness_of_fit/tail_sum.hpp"
#include "kernel/log_gamma.hpp"
#include "kernel/merge_runs.hpp"

namespace tarvik::gof {
namespace {

// The depth-first search visits every partial vector, yet what it decides
// below a partial vector depends only on the trials left and the partial
// statistic. So the categories are placed one at a time (ascending
// proportion, as there) and the partial vectors of a depth are merged into
// states by trials left and partial statistic; a state carries the summed
// probability of its members and how many they are, for results[0].
//
// A state keeps the least and greatest partial statistic of its members,
// each folded as the depth-first search folds it. Floating-point addition is
// monotone, so every statistic the search would fold below a member lies
// between the two folded from those ends: a test that both ends pass (or
// fail) is passed (or failed) by every member, and a state is settled whole
// exactly where the depth-first search settles each member. A state whose
// ends disagree straddles a decision; the search then runs again merging only
// equal statistics, where the ends are one value. The one test that reads a
// member's own counts (with log_gamma, a spread completion that does not sum
// back to n recomputes every expected count) is settled by a bound on what
// that recomputation can move; past it the search declines.
//
// A depth is built bucket by bucket of trials left, each bucket sorted by
// statistic, so every test splits a bucket at one point, found by bisection:
// the children of one bucket for one count of the next category are pruned
// below one point and accepted above another, and only those in between are
// built. Accepted children and completed vectors are summed from running
// totals. The bucket one category before the last is completed as soon as it
// is built, so the largest depth is never held whole.
//
// Where the proportions share no ratios, states hardly merge and grow about
// tenfold a depth, while the vectors of the last few categories stay few. So
// once those vectors are few beside the states of a depth, each bucket's
// subtree below it is walked once, for all its states together: every test
// in it folds the parent's statistic through the same terms, so each has one
// threshold on that statistic, and each accepted subtree and completed vector
// owns the interval of parent statistics that reach it. A state then takes
// the sums of the intervals holding it; a merged state whose ends fall in
// different intervals straddles, as above. Where the depth to walk from is
// known before it is built, each of its buckets is walked as soon as it is
// built and then dropped.

constexpr double kUnitRoundoff = 0x1p-53;
// A test costs about a bisection over a bucket; the clock costs more.
constexpr std::uint64_t kStepsPerCheck = 256;
// Plain passes over states read the budget once this many have passed.
constexpr std::uint64_t kStepsPerRead = 1 << 16;

struct State {
  double lo, hi;  // least and greatest partial statistic of the members
  double weight;  // their probability, with the trials left in the rest
  // Partial vectors of the depth-first search it stands for. A double: sums
  // of whole numbers are exact below 2^53, which the depth-first tally (one
  // at a time) can never pass, and beyond it they stay within rounding.
  double count;
  double weight_on, count_on;  // sums from this state to the end of its bucket
};

struct Bucket {
  std::int64_t r;  // trials left
  std::size_t begin, end;
};

// The states of one depth, bucket after bucket (ascending r), each bucket
// sorted by statistic and its states disjoint.
struct Depth {
  GrowingArray<State> states;
  std::vector<Bucket> buckets;
};

struct Key {
  std::uint64_t bits;  // of a child's least statistic
  std::uint32_t index;
};

enum class Halt { none, time, memory, straddle };

class Engine {
 public:
  Engine(const FitProblem& problem, frame::Budget& budget, const MergeOptions& options,
         double tolerance, MergeWork* work)
      : t_(problem),
        k_(t_.k()),
        reach_(t_.reach()),
        tolerance_(tolerance),
        margin_scale_(options.respread_margin),
        tail_share_(options.tail_share),
        ceiling_(std::min(options.memory_ceiling, budget.memory_ceiling())),
        budget_(budget, kStepsPerCheck),
        spread_(t_.saddle_point() ? 0 : k_),
        spread_terms_(t_.saddle_point() ? 0 : k_),
        work_(work) {}

  FitOutcome run() {
    if (!supported()) return {0, 0, {}, Declined::unsupported};
    if (budget_.check()) return {0, 0, budget_.budget().ending(), Declined::no};
    // Nothing reaches a NaN statistic: no test passes anywhere.
    if (std::isnan(reach_)) return {};

    // The root is the one child of a depth before the first category.
    const double w0 = t_.root_weight();
    parents_.states.push_back({0, 0, w0, 1, w0, 1});
    parents_.buckets.push_back({t_.n(), 0, 1});
    double grown = 0;  // states of the last depth per state of the one before
    for (std::size_t c = 0; c < k_; ++c) {
      const TailSum p_before = p_value_;
      const double subtrees_before = subtrees_;
      // Where walks from the next depth will pay, each of its buckets is
      // walked as soon as it is built, so that the depth is never held.
      const bool stream = c >= 2 && c + 3 <= k_ && stream_pays(c, grown);
      if (stream) prepare_tails(c);
      expand(c, stream);
      if (halt_ == Halt::memory && c >= 1 && c + 2 <= k_ && tail_share_ > 0 && tails_fit(c - 1)) {
        // The next depth does not fit; the walks below this one hold only
        // its states, and settle again what the depth had settled.
        p_value_ = p_before;
        subtrees_ = subtrees_before;
        children_ = Depth{};
        open_ = {};
        keys_ = {};
        spare_keys_ = {};
        halt_ = Halt::none;
        finish_by_tails(c - 1);
        break;
      }
      if (halt_ != Halt::none || c + 2 >= k_ || stream) break;
      grown = static_cast<double>(children_.states.size()) /
              static_cast<double>(std::max<std::size_t>(parents_.states.size(), 1));
      std::swap(parents_, children_);
      children_.states.clear();
      children_.buckets.clear();
      if (parents_.states.empty()) break;
      // Room for the next depth as the last one grew, at once: growing a
      // vector of millions step by step copies it and faults in its pages
      // again and again.
      const double guess = grown * static_cast<double>(parents_.states.size());
      if (guess > static_cast<double>(children_.states.capacity()) &&
          guess * sizeof(State) < static_cast<double>(ceiling_) / 4) {
        make_room(children_.states, static_cast<std::size_t>(guess));
        halt_ = Halt::none;  // no room is no fault: the depth grows as it goes
      }
      // Walks from this depth where they cost little by count. Where the
      // next depth would not fit, its cost is weighed against the walks',
      // as a few of them show: how much the states prune the walks varies
      // too much to count.
      if (c + 3 > k_) continue;
      if (tails_pay(c)) {
        finish_by_tails(c);
        break;
      }
      const bool next_too_big = guess * sizeof(State) > static_cast<double>(ceiling_);
      if (next_too_big && tail_share_ > 0 && tails_fit(c)) {
        if (walk_if_cheap(c, guess) || halt_ != Halt::none || parents_.buckets.empty()) break;
      }
    }
    constexpr Declined kDeclined[] = {Declined::no, Declined::no, Declined::over_memory,
                                      Declined::undecidable};
    return {subtrees_, p_value_.value(), budget_.budget().ending(),
            kDeclined[static_cast<int>(halt_)]};
  }

 private:
  // Positive, finite proportions whose powers stay in range: every weight is
  // then at most tail_0^n, and every term of the statistic is finite or
  // +infinity, never NaN.
  bool supported() const {
    if (k_ == 0 || t_.n() < 1) return false;
    for (std::size_t i = 0; i < k_; ++i) {
      if (!(t_.p(i) > 0) || !std::isfinite(t_.p(i))) return false;
    }
    const double tail = t_.tail(0);
    return std::isfinite(tail) && t_.n_double() * tail <= 1e100 &&
           t_.n_double() * std::log(tail) <= 700;
  }

  // How far a fold of `terms` additions reaching `size` can move from the
  // sum of its terms: where the threshold of a test on it lies, about its
  // guess.
  static double rounding(std::size_t terms, double size) {
    return static_cast<double>(terms + 2) * kUnitRoundoff * std::fmax(1.0, size);
  }

  // The least y = partial statistic + category c's term with all the trials
  // left for which the vertex does not rule the subtree out.
  double vertex_threshold(std::size_t c) const {
    const double rest = t_.vertex_rest(c);
    return least_double_where([&](double y) { return !(reach_ > t_.vertex(c, y)); },
                              reach_ - rest, rounding(k_ - c, std::fabs(reach_) + rest));
  }

  // The least partial statistic at depth c with r trials left from which
  // every member is accepted whole (all), and from which some member may be
  // (some). They differ only where the spread does not sum back to n.
  void accept_thresholds(std::size_t c, std::int64_t r, double& all, double& some) {
    if (t_.saddle_point()) {
      const double least = t_.least_completion(c, r);
      all = some = least_double_where([&](double x) { return x + least > reach_; }, reach_ - least,
                                      rounding(2, std::fabs(reach_) + least));
      return;
    }
    const double total = t_.spread(c, r, spread_);
    double rest = 0;
    for (std::size_t i = c; i < k_; ++i) {
      spread_terms_[i] = t_.term(i, spread_[i]);
      rest += spread_terms_[i];
    }
    auto least_above = [&](double level) {
      return least_double_where(
          [&](double x) {
            double statistic = x;
            for (std::size_t i = c; i < k_; ++i) statistic += spread_terms_[i];
            return statistic > level;
          },
          level - rest, rounding(k_ - c, std::fabs(level) + rest));
    };
    if (total == t_.n_double()) {
      all = some = least_above(reach_);
      return;
    }
    // The recomputed statistic uses expected counts total x p_i for every
    // category; it differs from the one folded from the partial statistic by
    // the rounding of the two folds and by the shift of n to total.
    const double n = t_.n_double();
    const double scale = 2 * (std::fabs(reach_) + 1) + 4 * (n + std::fabs(total) * t_.tail(0));
    const double shift = std::fabs(total - n) / std::fabs(total);
    const double margin =
        margin_scale_ * 8 * (static_cast<double>(k_ + 8) * kUnitRoundoff + shift) * scale;
    all = least_above(reach_ + margin);
    some = least_above(reach_ - margin);
  }

  // Grows v to hold `extra` more, unless the working storage would then pass
  // the memory ceiling.
  template <class Array>
  bool make_room(Array& v, std::size_t extra) {
    if (v.size() + extra <= v.capacity()) return true;
    // Children are indexed by 32 bits while they are sorted.
    constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max();
    if (v.size() + extra > kMost) {
      halt_ = Halt::memory;
      return false;
    }
    const std::size_t want =
        std::max({v.capacity() + v.capacity() / 2, v.size() + extra, std::size_t{256}});
    const std::uint64_t bytes =
        (parents_.states.capacity() + children_.states.capacity() + open_.capacity()) *
            sizeof(State) +
        (keys_.capacity() + spare_keys_.capacity()) * sizeof(Key) +
        (parents_.buckets.capacity() + children_.buckets.capacity()) * sizeof(Bucket) +
        (want - v.capacity()) * sizeof(v.data()[0]);
    if (bytes > ceiling_) {
      halt_ = Halt::memory;
      return false;
    }
    v.reserve(want);
    return true;
  }

  // Builds the states at depth c (categories 0..c-1 placed) from those at
  // depth c - 1, and settles every one it can.
  void expand(std::size_t c, bool stream) {
    const bool last = c + 1 == k_;
    const double kept_from = last ? 0 : vertex_threshold(c);
    const std::vector<Bucket>& buckets = parents_.buckets;
    const State* s = parents_.states.data();
    const std::int64_t top = buckets.back().r;
    std::size_t first = 0;
    for (std::int64_t r = c == 0 ? top : 0; r <= top; ++r) {
      while (buckets[first].r < r) ++first;
      // Category c's term with all r trials in it: the vertex and the last
      // category both start from it.
      const double all_in_c = t_.term(c, static_cast<double>(r));
      bool have_thresholds = false;
      double accept_all = 0, accept_some = 0;
      // The parent buckets rise in trials, so their factors for the count
      // that leaves r lie on a diagonal.
      FactorWalk factors(t_, c == 0 ? 0 : c - 1, FactorWalk::Line::diagonal, r);
      open_.clear();
      run_starts_.clear();
      for (std::size_t b = first; b < buckets.size(); ++b) {
        if (budget_.check()) {
          halt_ = Halt::time;
          return;
        }
        const Bucket& bucket = buckets[b];
        const std::int64_t m = bucket.r - r;
        const double t = c == 0 ? 0.0 : t_.term(c - 1, static_cast<double>(m));
        // The probability of the count, wanted only for children not pruned.
        auto probability = [&] { return c == 0 ? 1.0 : factors.at(m); };
        if (last) {
          if (!add_last(s, bucket, t, probability(), all_in_c)) return;
          continue;
        }
        // The first state of the bucket from `from` on that passes.
        auto first_where = [&](std::size_t from, auto passes) {
          return static_cast<std::size_t>(
              std::partition_point(s + from, s + bucket.end,
                                   [&](const State& x) { return !passes(x); }) -
              s);
        };
        auto kept = [&](double x) { return (x + t) + all_in_c >= kept_from; };
        const std::size_t open =
            first_where(bucket.begin, [&](const State& x) { return kept(x.lo); });
        if (first_where(bucket.begin, [&](const State& x) { return kept(x.hi); }) < open) {
          halt_ = Halt::straddle;
          return;
        }
        if (open == bucket.end) continue;
        if (!have_thresholds) {
          accept_thresholds(c, r, accept_all, accept_some);
          have_thresholds = true;
        }
        const std::size_t accepted =
            first_where(open, [&](const State& x) { return x.lo + t >= accept_all; });
        if (first_where(open, [&](const State& x) { return x.hi + t >= accept_some; }) < accepted) {
          halt_ = Halt::straddle;
          return;
        }
        const double f = probability();
        if (accepted < bucket.end) {
          subtrees_ += s[accepted].count_on;
          p_value_.add(f * s[accepted].weight_on);
        }
        if (open == accepted) continue;
        if (!make_room(open_, accepted - open)) return;
        run_starts_.push_back(open_.size());
        for (std::size_t i = open; i < accepted; ++i) {
          open_.push_back({s[i].lo + t, s[i].hi + t, s[i].weight * f, s[i].count, 0, 0});
        }
        budget_.count(accepted - open);
      }
      if (open_.empty()) continue;
      if (!keep_open(r)) return;
      if (c + 2 == k_ && !finish_before_last()) return;
      if (stream) {
        const Bucket bucket = children_.buckets.back();
        if (!walk_tail(c, children_, bucket)) return;
        children_.states.resize(bucket.begin);
        children_.buckets.pop_back();
      }
    }
  }

  // The vectors completed from a bucket of states by the last category: one
  // count with term t and probability f for category k-2, the rest in
  // category k-1 with term last. Those whose statistic reaches the observed
  // one are summed at once.
  bool add_last(const State* s, const Bucket& bucket, double t, double f, double last) {
    auto first_where = [&](auto reaches) {
      return static_cast<std::size_t>(
          std::partition_point(s + bucket.begin, s + bucket.end,
                               [&](const State& x) { return !reaches(x); }) -
          s);
    };
    auto reaches = [&](double x) { return (x + t) + last >= reach_; };
    const std::size_t all = first_where([&](const State& x) { return reaches(x.lo); });
    const std::size_t some = first_where([&](const State& x) { return reaches(x.hi); });
    if (some < all) {
      halt_ = Halt::straddle;
      return false;
    }
    if (all < bucket.end) p_value_.add(f * s[all].weight_on);
    return true;
  }

  // Completes the bucket just built one category before the last, and
  // drops it.
  bool finish_before_last() {
    const Bucket bucket = children_.buckets.back();
    const std::size_t j = k_ - 2;
    FactorWalk factors(t_, j, FactorWalk::Line::row, bucket.r);
    for (std::int64_t m = 0; m <= bucket.r; ++m) {
      if (budget_.check()) {
        halt_ = Halt::time;
        return false;
      }
      const double t = t_.term(j, static_cast<double>(m));
      const double last = t_.term(j + 1, static_cast<double>(bucket.r - m));
      if (!add_last(children_.states.data(), bucket, t, factors.at(m), last)) {
        return false;
      }
    }
    children_.states.resize(bucket.begin);
    children_.buckets.pop_back();
    return true;
  }

  // Whether walking the vectors of the categories from `depth` on, bucket by
  // bucket, costs little beside going on by depths: they are counted by the
  // compositions of each bucket's trials.
  bool tails_pay(std::size_t depth) {
    if (!(tail_share_ > 0)) return false;
    double vectors = 0;
    for (const Bucket& b : parents_.buckets) vectors += vectors_below(depth, b.r);
    return vectors <= tail_share_ * static_cast<double>(parents_.states.size()) &&
           tails_fit(depth);
  }

  // The vectors of r trials over the categories from `depth` on.
  double vectors_below(std::size_t depth, std::int64_t r) const {
    const double places = static_cast<double>(k_ - depth - 1), x = static_cast<double>(r);
    return std::exp(kernel::log_gamma(x + places + 1) - kernel::log_gamma(x + 1) -
                    kernel::log_gamma(places + 1));
  }

  // Whether the walks below `depth` fit beside its states: each needs a few
  // sums per state of its bucket, and the thresholds of every depth below
  // for every count of trials left.
  bool tails_fit(std::size_t depth) const {
    std::uint64_t widest = 0;
    for (const Bucket& b : parents_.buckets) widest = std::max<std::uint64_t>(widest, b.end - b.begin);
    const auto rows = static_cast<std::uint64_t>(parents_.buckets.back().r) + 1;
    // Past the ceiling whatever else they need; the product would overflow.
    if (rows > ceiling_ / sizeof(Thresholds) / (k_ - depth)) return false;
    const std::uint64_t need = parents_.states.capacity() * sizeof(State) +
                               widest * 5 * sizeof(double) +
                               (k_ - depth) * rows * sizeof(Thresholds);
    return need <= ceiling_;
  }

  // Whether walking from the next depth, `depth`, bucket by bucket as it is
  // built, costs little beside going on by depths: its states are guessed
  // from how the last depth grew, its buckets hold every count of trials up
  // to those of the depth above.
  bool stream_pays(std::size_t depth, double grown) const {
    if (!(tail_share_ > 0) || !(grown > 0)) return false;
    const std::int64_t most = parents_.buckets.back().r;
    const auto top = static_cast<double>(most);
    double vectors = 0;
    for (std::int64_t r = 0; r <= most; ++r) vectors += vectors_below(depth, r);
    const double states = grown * static_cast<double>(parents_.states.size());
    const double need = static_cast<double>(parents_.states.capacity() * sizeof(State)) +
                        states * (sizeof(State) + 2 * sizeof(Key) + 5 * sizeof(double)) /
                            std::fmax(top, 1) +
                        static_cast<double>(k_ - depth) * (top + 1) * sizeof(Thresholds);
    return vectors <= tail_share_ * states && need <= static_cast<double>(ceiling_);
  }

  // Settles every state of `depth` by walking each bucket's subtree once.
  void finish_by_tails(std::size_t depth) {
    prepare_tails(depth);
    for (const Bucket& bucket : parents_.buckets) {
      if (!walk_tail(depth, parents_, bucket)) return;
    }
  }

  // Walks the buckets of `depth` with the fewest trials left until they
  // stand for a twentieth of its vectors, then the rest too where the steps
  // that share took say the rest cost less than building the `next` states
  // of the depth below would (a step of a walk costing about two and a half
  // times a state). True when every bucket was walked; otherwise those
  // walked are dropped, their sums kept.
  bool walk_if_cheap(std::size_t depth, double next) {
    constexpr double kSample = 0.05, kStepsPerState = 0.8;
    prepare_tails(depth);
    double vectors = 0;
    for (const Bucket& b : parents_.buckets) vectors += vectors_below(depth, b.r);
    const std::uint64_t steps_before = tail_steps_;
    double sampled = 0;
    std::size_t walked = 0;
    for (const Bucket& bucket : parents_.buckets) {
      const bool deciding = sampled >= kSample * vectors;
      if (deciding) {
        const double steps = static_cast<double>(tail_steps_ - steps_before);
        if (steps / sampled * (vectors - sampled) > kStepsPerState * next) break;
      }
      if (!walk_tail(depth, parents_, bucket)) return false;
      sampled += vectors_below(depth, bucket.r);
      ++walked;
    }
    if (walked == parents_.buckets.size()) return true;
    parents_.buckets.erase(parents_.buckets.begin(),
                           parents_.buckets.begin() + static_cast<std::ptrdiff_t>(walked));
    return false;
  }

  // The thresholds and factors the walks below `depth` share, for counts of
  // trials up to those of the depth above.
  void prepare_tails(std::size_t depth) {
    if (work_) {
      work_->tails = true;
      work_->tail_depth = depth;
    }
    kept_from_.assign(k_, 0);
    for (std::size_t c = depth + 1; c + 1 < k_; ++c) kept_from_[c] = vertex_threshold(c);
    const auto rows = static_cast<std::size_t>(parents_.buckets.back().r) + 1;
    accept_.assign((k_ - depth) * rows, {0, 0, false});
    rows_ = rows;
    // The binomial factors repeat across a walk's nodes: kept where few,
    // within a quarter of the memory ceiling.
    constexpr std::uint64_t kFactorCacheBytes = std::uint64_t{64} << 20;
    const std::uint64_t cache = std::min(kFactorCacheBytes, ceiling_ / 4);
    factors_.clear();
    levels_at_end_.clear();
    if (rows <= cache / sizeof(double) / (k_ - depth) / rows) {
      factors_.assign((k_ - depth) * rows * rows, std::numeric_limits<double>::quiet_NaN());
      levels_at_end_.assign(rows * rows, std::numeric_limits<double>::quiet_NaN());
    }
    tail_depth_ = depth;
  }

  double tail_factor(std::size_t c, std::int64_t r, std::int64_t m) {
    if (factors_.empty()) return t_.factor(c, r, m);
    double* row = &factors_[((c - tail_depth_) * rows_ + static_cast<std::size_t>(r)) * rows_];
    const auto at = static_cast<std::size_t>(m);
    if (std::isnan(row[at])) {
      if (!t_.saddle_point()) return row[at] = t_.factor(c, r, m);
      // A row is asked for in turn: walked a stretch at a time, one full
      // evaluation for the stretch.
      FactorWalk walk(t_, c, FactorWalk::Line::row, r);
      const std::size_t end = std::min(static_cast<std::size_t>(r) + 1, at + 64);
      for (std::size_t i = at; i < end && std::isnan(row[i]); ++i) {
        row[i] = walk.at(static_cast<std::int64_t>(i));
      }
    }
    return row[at];
  }

  struct Thresholds {
    double all, some;
    bool known;
  };
  // A node of a walked subtree, with the count its next child takes.
  struct Level {
    std::int64_t r, next_m;
    double factor;  // the probability of the path to here, given the parent
    double a, b;    // the parent statistics that reach here and go on
    std::size_t first, last;  // the states of the bucket within [a, b)
  };
  const Thresholds& accept_at(std::size_t depth, std::size_t c, std::int64_t r) {
    Thresholds& at = accept_[(c - depth) * rows_ + static_cast<std::size_t>(r)];
    if (!at.known) {
      accept_thresholds(c, r, at.all, at.some);
      at.known = true;
    }
    return at;
  }

  // x folded through the first `terms` terms of the path.
  double fold_path(std::size_t terms, double x) const {
    for (std::size_t i = 0; i < terms; ++i) x += path_[i];
    return x;
  }

  // The least partial statistic at depth k-2 with r trials left whose vector
  // with m trials in category k-2 (the rest in the last) reaches the
  // observed statistic; +infinity for none.
  double completion_level(std::size_t c, std::int64_t r, std::int64_t m) {
    auto find = [&] {
      const double t = t_.term(c, static_cast<double>(m));
      const double last = t_.term(c + 1, static_cast<double>(r - m));
      return least_parent(0, reach_ - t - last, [&](double y) { return (y + t) + last >= reach_; });
    };
    if (levels_at_end_.empty()) return find();
    double& level = levels_at_end_[static_cast<std::size_t>(r) * rows_ + static_cast<std::size_t>(m)];
    if (std::isnan(level)) level = find();
    return level;
  }

  // The least parent statistic x for which `holds` passes on x folded
  // through the first `terms` terms of the path; +infinity for none.
  template <class Holds>
  double least_parent(std::size_t terms, double level, Holds holds) const {
    auto fold = [&](double x) { return fold_path(terms, x); };
    double sum = 0;
    for (std::size_t i = 0; i < terms; ++i) sum += path_[i];
    // Mostly the guess or a neighbour; else a search from it.
    const double guess = level - sum;
    if (guess > 0 && guess < std::numeric_limits<double>::infinity()) {
      const double below = std::nextafter(guess, 0.0);
      const bool at = holds(fold(guess));
      if (at && !holds(fold(below))) return guess;
      if (!at && holds(fold(std::nextafter(guess, std::numeric_limits<double>::infinity())))) {
        return std::nextafter(guess, std::numeric_limits<double>::infinity());
      }
    }
    const double x = least_double_where([&](double v) { return holds(fold(v)); }, guess,
                                        rounding(terms + 2, std::fabs(level) + sum));
    return std::isnan(x) ? std::numeric_limits<double>::infinity() : x;
  }

  // Walks the subtree below one bucket of `depth` and settles its states.
  // Only subtrees that some state of the bucket reaches are walked.
  bool walk_tail(std::size_t depth, const Depth& at, const Bucket& bucket) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const State* s = at.states.data() + bucket.begin;
    const std::size_t states = bucket.end - bucket.begin;
    lows_.resize(states);
    for (std::size_t i = 0; i < states; ++i) lows_[i] = s[i].lo;
    // The states from the first whose statistic is at least v, looked for
    // among [lo, hi).
    auto from_in = [&](double v, std::size_t lo, std::size_t hi) {
      const auto begin = lows_.begin() + static_cast<std::ptrdiff_t>(lo);
      const auto end = lows_.begin() + static_cast<std::ptrdiff_t>(hi);
      return lo + static_cast<std::size_t>(std::lower_bound(begin, end, v) - begin);
    };
    // A threshold v inside a merged state splits its members: the state
    // before `above`, the first whose statistic is at least v, is the one
    // that could hold it.
    auto splits = [&](double v, std::size_t above) { return above > 0 && v <= s[above - 1].hi; };
    sums_.reset(states);
    counts_.assign(states + 1, 0.0);
    levels_.clear();
    levels_.push_back({bucket.r, 0, 1.0, lows_.front(), kInfinity, 0, states});
    path_.assign(k_ - depth, 0.0);
    while (!levels_.empty()) {
      if (budget_.check()) {
        halt_ = Halt::time;
        return false;
      }
      const std::size_t terms = levels_.size() - 1;
      const std::size_t c = depth + terms;  // the depth of the node on top
      const Level top = levels_.back();
      if (c + 2 == k_) {
        // Its completed vectors: category k-2 takes m, the last the rest.
        // Each reaches the observed statistic from one partial statistic on
        // here: those below what the least state arriving folds to take all
        // of them and share one run; those above what the greatest folds to
        // take none.
        const double least = fold_path(terms, top.a);
        const double most = fold_path(terms, s[top.last - 1].hi);
        double whole = 0;
        for (std::int64_t m = 0; m <= top.r; ++m) {
          const double need = completion_level(c, top.r, m);
          if (!(need <= most)) continue;
          const double f = top.factor * tail_factor(c, top.r, m);
          if (need <= least) {
            whole += f;
            continue;
          }
          const double reach = least_parent(terms, need, [&](double y) { return y >= need; });
          const std::size_t above = from_in(reach, top.first, top.last);
          if (splits(reach, above)) return straddle();
          sums_.add(above, top.last, f);
        }
        if (whole > 0) sums_.add(top.first, top.last, whole);
        budget_.count(static_cast<std::uint64_t>(top.r) + 1);
        tail_steps_ += static_cast<std::uint64_t>(top.r) + 1;
        levels_.pop_back();
        continue;
      }
      if (top.next_m > top.r) {
        levels_.pop_back();
        continue;
      }
      const std::int64_t m = levels_.back().next_m++;
      budget_.count(1);
      ++tail_steps_;
      // The child: m trials in category c, at depth c + 1.
      const std::size_t child = c + 1;
      const std::int64_t r = top.r - m;
      path_[terms] = t_.term(c, static_cast<double>(m));
      const double all_in = t_.term(child, static_cast<double>(r));
      const double kept = least_parent(terms + 1, kept_from_[child] - all_in, [&](double y) {
        return y + all_in >= kept_from_[child];
      });
      const double a = std::fmax(top.a, kept), b = top.b;
      if (!(a < b)) continue;
      const std::size_t first = kept > top.a ? from_in(a, top.first, top.last) : top.first;
      if (kept > top.a && splits(kept, first)) return straddle();
      const std::size_t last = top.last;
      if (first == last) continue;  // no state arrives
      const Thresholds& accept = accept_at(depth, child, r);
      const double all = least_parent(terms + 1, accept.all, [&](double y) { return y >= accept.all; });
      const double some =
          accept.some == accept.all
              ? all
              : least_parent(terms + 1, accept.some, [&](double y) { return y >= accept.some; });
      const double f = top.factor * tail_factor(c, top.r, m);
      const std::size_t accepted = from_in(std::fmax(a, all), first, last);
      if (all > a && all < b && splits(all, accepted)) return straddle();
      if (accepted < last) {
        sums_.add(accepted, last, f);
        counts_[accepted] += 1;
        counts_[last] -= 1;
      }
      const double open_end = std::fmin(b, some);
      const std::size_t doubtful = from_in(std::fmax(a, some), first, last);
      if (some > a && some < b && splits(some, doubtful)) return straddle();
      if (doubtful < from_in(std::fmin(b, all), doubtful, last)) return straddle();
      if (a < open_end && first < doubtful) levels_.push_back({r, 0, f, a, open_end, first, doubtful});
    }
    double count = 0;
    for (std::size_t i = 0; i < states; ++i) {
      if (i % kStepsPerRead == kStepsPerRead - 1 && stopped_after(kStepsPerRead)) return false;
      count += counts_[i];
      p_value_.add(s[i].weight * sums_.at(i));
      subtrees_ += s[i].count * count;
    }
    return true;
  }

  bool straddle() {
    halt_ = Halt::straddle;
    return false;
  }

  // Merges the open children with r trials left into a bucket of new states:
  // sorted by statistic, neighbours within the tolerance of the least of them
  // (or overlapping) become one state, so the bucket's states are disjoint.
  bool keep_open(std::int64_t r) {
    if (!make_room(children_.states, open_.size()) || !order_open()) return false;
    GrowingArray<State>& states = children_.states;
    const std::size_t begin = states.size();
    std::uint64_t since = 0;
    for (const Key& key : keys_) {
      if (++since == kStepsPerRead) {
        since = 0;
        if (stopped_after(kStepsPerRead)) return false;
      }
      const State& child = open_[key.index];
      if (states.size() > begin &&
          (child.lo <= states.back().hi || child.lo - states.back().lo <= tolerance_)) {
        State& into = states.back();
        into.hi = std::max(into.hi, child.hi);
        into.weight += child.weight;
        into.count += child.count;
      } else {
        states.push_back(child);
      }
    }
    double weight_on = 0, count_on = 0;
    for (std::size_t i = states.size(); i-- > begin;) {
      weight_on += states[i].weight;
      count_on += states[i].count;
      states[i].weight_on = weight_on;
      states[i].count_on = count_on;
    }
    if (!make_room(children_.buckets, 1)) return false;
    children_.buckets.push_back({r, begin, states.size()});
    if (work_) work_->states += states.size() - begin;
    return true;
  }

  // Orders keys_ by the least statistic of the open children. The children
  // of one parent bucket come in order (a sorted bucket plus one term), so
  // the runs are merged, stably, pair by pair.
  bool order_open() {
    const std::size_t count = open_.size();
    keys_.clear();
    if (!make_room(keys_, count)) return false;
    for (std::size_t i = 0; i < count; ++i) {
      keys_.push_back({std::bit_cast<std::uint64_t>(open_[i].lo), static_cast<std::uint32_t>(i)});
    }
    if (run_starts_.size() <= 1) return true;
    spare_keys_.clear();
    if (!make_room(spare_keys_, count)) return false;
    run_starts_.push_back(count);
    return kernel::merge_runs(
        keys_, spare_keys_, run_starts_, [](const Key& a, const Key& b) { return a.bits < b.bits; },
        [&](std::size_t merged) { return !stopped_after(merged); });
  }

  // Counts steps done in bulk and reads the budget: true once it stopped.
  bool stopped_after(std::uint64_t steps) {
    budget_.count(steps);
    if (!budget_.check()) return false;
    halt_ = Halt::time;
    return true;
  }

  const FitTerms t_;
  const std::size_t k_;
  const double reach_;
  const double tolerance_;
  const double margin_scale_;
  const double tail_share_;
  const std::uint64_t ceiling_;
  frame::PacedCheck budget_;
  std::vector<double> spread_, spread_terms_;  // log_gamma's least completions
  Depth parents_, children_;
  GrowingArray<State> open_;  // the open children of one bucket, as they come
  std::vector<Key> keys_, spare_keys_;
  std::vector<std::size_t> run_starts_;  // where each parent bucket's children begin in open_
  // The walks of the last categories.
  std::vector<double> kept_from_, path_;
  std::vector<Thresholds> accept_;
  std::size_t rows_ = 0, tail_depth_ = 0;
  std::uint64_t tail_steps_ = 0;  // nodes and completed vectors walked
  std::vector<double> factors_;
  std::vector<double> levels_at_end_;  // completion_level by r and m
  std::vector<Level> levels_;
  std::vector<double> lows_, counts_;
  IntervalSums sums_;
  double subtrees_ = 0;
  TailSum p_value_{t_.saddle_point()};
  Halt halt_ = Halt::none;
  MergeWork* work_;
};

}  // namespace

FitOutcome merged_state_search(const FitProblem& problem, frame::Budget& budget,
                               const MergeOptions& options, MergeWork* work) {
  const double reach_scale = std::fmax(1.0, std::fabs(problem.observed));
  const double tolerance = std::fmin(options.tolerance * reach_scale, options.tolerance_cap);
  FitOutcome outcome = Engine(problem, budget, options, tolerance, work).run();
  if (outcome.declined == Declined::undecidable && tolerance > 0) {
    if (work) work->exact_rerun = true;
    outcome = Engine(problem, budget, options, 0, work).run();
  }
  return outcome;
}

}  // namespace tarvik::gof
