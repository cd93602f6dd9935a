// The exact Kruskal-Wallis test by counting rank sums instead of visiting
// assignments.
//
// Why: H depends on an assignment only through the groups' rank sums, and
// doubled mid-ranks are integers, so the assignments can be counted by their
// vectors of doubled rank sums. The positions are placed one at a time in
// ascending rank; the state after i of them is, per group, its fill and its
// doubled rank sum, and each state carries the number of assignments of the
// first i positions that reach it (each position one equally weighted choice,
// so ties count exactly as in the enumeration). Groups of equal size are
// interchangeable: their (fill, sum) pairs are kept sorted, which merges up
// to m! orderings of m such groups into one state, and a placement into one
// of several identical groups is counted once with their number as weight.
// Bounds on the H still reachable from a state settle it whole when all its
// completions fall on one side of the threshold (Settler). The cost is the
// number of states, polynomial in the group sizes for a fixed number of
// groups: some 2e4 at the widest layer for three groups of 10, a few 1e5 for
// four groups of 6; the states left open are those whose completions truly
// straddle the threshold.
//
// The same decisions as the enumeration: at the end H is computed by the same
// routine from the same rank sums (halves of the integer keys, exact in a
// double), in the caller's group order, and compared with the same threshold.
// A state stands for every ordering of its equal-size groups, whose H can
// differ in the last bits from the order of summation; where the H of the
// state lies so close to the threshold that the orderings could decide
// differently, each ordering is decided on its own.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/tolerance.hpp"
#include "rank_tests/kruskal_wallis.hpp"
#include "rank_tests/rank_sum_states.hpp"

namespace tarvik::rank_tests {
namespace {

constexpr std::uint64_t kTransitionsPerClockRead = 1024;

// A group that takes part (size > 0), and where it stands in the caller's
// order.
struct Group {
  std::int32_t size;
  std::size_t caller;
};

// The groups in the order of the keys: by size, so that groups of one size
// stand together. class_end[g] is one past the last group of g's size.
struct Layout {
  std::vector<Group> groups;
  std::vector<std::size_t> class_end;

  explicit Layout(std::span<const std::int32_t> sizes) {
    for (std::size_t g = 0; g < sizes.size(); ++g) {
      if (sizes[g] > 0) groups.push_back({sizes[g], g});
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.size < b.size; });
    class_end.resize(groups.size());
    for (std::size_t g = groups.size(); g-- > 0;) {
      const bool last = g + 1 == groups.size() || groups[g + 1].size != groups[g].size;
      class_end[g] = last ? g + 1 : class_end[g + 1];
    }
  }
};

// A group's value in a state is its doubled rank sum above its fill; the
// values of a state are packed into as few 32-bit words as their widths
// allow (two or three groups a word for the usual sizes), so that a layer
// takes half the memory or less and more states fit under the ceiling.
struct KeyCode {
  unsigned fill_bits = 0;
  std::uint32_t fill_mask = 0;
  unsigned value_bits = 0;
  std::size_t per_word = 1;
  std::size_t groups = 0;
  std::size_t words = 0;

  KeyCode(std::size_t group_count, std::int32_t largest_size, std::uint64_t largest_sum)
      : groups(group_count) {
    fill_bits = static_cast<unsigned>(std::bit_width(static_cast<std::uint32_t>(largest_size)));
    fill_mask = (1u << fill_bits) - 1;
    value_bits = std::max(1u, fill_bits + static_cast<unsigned>(std::bit_width(largest_sum)));
    per_word = std::max<std::size_t>(1, 32 / value_bits);
    words = (groups + per_word - 1) / per_word;
  }

  std::uint32_t fill(std::uint32_t value) const { return value & fill_mask; }
  std::uint32_t sum(std::uint32_t value) const { return value >> fill_bits; }

  void pack(const std::uint32_t* values, std::uint32_t* out) const {
    for (std::size_t w = 0, g = 0; w < words; ++w) {
      std::uint64_t word = 0;
      for (std::size_t j = 0; j < per_word && g < groups; ++j, ++g) {
        word |= static_cast<std::uint64_t>(values[g]) << (j * value_bits);
      }
      out[w] = static_cast<std::uint32_t>(word);
    }
  }

  void unpack(const std::uint32_t* in, std::uint32_t* values) const {
    const std::uint64_t mask = (std::uint64_t{1} << value_bits) - 1;
    for (std::size_t w = 0, g = 0; w < words; ++w) {
      for (std::size_t j = 0; j < per_word && g < groups; ++j, ++g) {
        values[g] = static_cast<std::uint32_t>((in[w] >> (j * value_bits)) & mask);
      }
    }
  }
};

// The doubled mid-ranks 2 (r + 1) in ascending order; false when one is not a
// whole number below 2^32 (mid-ranks are means of whole positions, and there
// are fewer than 2^31 of them, so this does not happen). Whether the groups'
// sums fit a key is the key's to say.
bool doubled_ranks(std::span<const double> ranks, std::vector<std::uint32_t>& out) {
  out.clear();
  for (double r : ranks) {
    const double d = 2.0 * (r + 1.0);
    if (!(d >= 0 && d < 0x1p32) || d != std::floor(d)) return false;
    out.push_back(static_cast<std::uint32_t>(d));
  }
  std::sort(out.begin(), out.end());
  return true;
}

// How far the H of one ordering of a state's groups can lie from that of
// another: each of the k quotients and sums, the product, the difference and
// the division round by at most one unit in the last place, taken twice over.
// The sum of the quotients, scaled, is H times the tie divisor plus (N + 1) 3.
double ordering_spread(const KwStatistic& statistic, double h, std::size_t groups) {
  if (!statistic.carries_evidence()) return 0;  // H is 0 for every ordering
  const double u = 0x1p-53;
  const double n = static_cast<double>(statistic.elements());
  const double correction = statistic.correction();
  const double scaled = std::fabs(h) * correction + 2.0 * (n + 1.0) * 3.0;
  return 2.0 * ((2.0 * static_cast<double>(groups) + 6.0) * u * scaled / correction +
                4.0 * u * std::fabs(h));
}

// Advances the groups' keys to the next ordering within each class of equal
// size (every class ascending at the start); false after the last.
bool next_ordering(std::vector<std::uint32_t>& keys, const Layout& layout) {
  std::size_t begin = 0;
  while (begin < keys.size()) {
    const std::size_t end = layout.class_end[begin];
    if (std::next_permutation(keys.begin() + static_cast<std::ptrdiff_t>(begin),
                              keys.begin() + static_cast<std::ptrdiff_t>(end))) {
      return true;
    }
    begin = end;
  }
  return false;
}

// Bounds on H over every completion of a state, which settle the state at
// once when all its completions fall on one side of the threshold: its count
// times the number of completions then goes to the tallies, and the state is
// not carried on. Bounds need not be tight, only safe. The largest Q: Q is
// convex in the groups' sums, so its maximum over the ways to share the
// remaining ranks lies at a vertex of their hull, where the open groups in
// some order take consecutive blocks of the ranks, the first the largest;
// with a few open groups every order is tried, else each group is given the
// largest ranks it could take. The smallest Q: a dual bound of the problem
// relaxed to fractional shares within each group's range. The comparisons
// are made on Q, against the Q at the threshold widened by a margin far above
// the rounding of any H, so a state near the threshold stays open to the end.
// Nearly every state left open truly has completions on both sides.
class Settler {
 public:
  Settler(const std::vector<std::uint32_t>& doubled, const Layout& layout, const KeyCode& code,
          const KwStatistic& statistic, double threshold)
      : layout_(layout), code_(code), n_(doubled.size()), cumulative_(doubled.size() + 1, 0.0) {
    for (std::size_t i = 0; i < n_; ++i) cumulative_[i + 1] = cumulative_[i] + doubled[i];
    std::int32_t largest = 0;
    for (const Group& g : layout.groups) {
      largest = std::max(largest, g.size);
      inverse_.push_back(1.0 / g.size);
    }
    width_ = static_cast<std::size_t>(largest) + 1;
    binomial_.assign((n_ + 1) * width_, 0.0);
    for (std::size_t r = 0; r <= n_; ++r) {
      binomial_[r * width_] = 1;
      for (std::size_t m = 1; m < width_ && m <= r; ++m) {
        binomial_[r * width_ + m] = binomial_[(r - 1) * width_ + m - 1] +
                                    (m < r ? binomial_[(r - 1) * width_ + m] : 0.0);
      }
    }
    active_ = statistic.carries_evidence() && layout.groups.size() <= kMostGroupsBounded;
    if (active_) {
      // H's scale: |H| and (N + 1) 3 over the tie divisor. Q of doubled sums
      // is four times Q of the sums.
      const double margin = 1e-9 * (std::fabs(threshold) - statistic.of_q(0) + 1.0);
      q_extreme_ = 4 * statistic.q_at(threshold + margin);
      q_none_ = 4 * statistic.q_at(threshold - margin);
    }
  }

  // Storage the bounds hold, for the memory estimate.
  static std::uint64_t bytes_for(std::size_t n, std::int32_t largest) {
    return (n + 1) * (static_cast<std::uint64_t>(largest) + 2) * sizeof(double);
  }

  enum class Verdict { open, all_extreme, none_extreme };

  // The state `keys` with the positions i.. still to place; `ways` receives
  // the number of its completions when it is settled.
  Verdict settle(const std::uint32_t* keys, std::size_t i, double& ways) {
    if (!active_) return Verdict::open;
    const std::size_t groups = layout_.groups.size();
    const double* below = cumulative_.data() + i;  // below[m] - below[0]: the m smallest left
    const double* top = cumulative_.data() + n_;    // top[0] - top[-m]: the m largest
    double q_box = 0, q_closed = 0, total = top[0] - below[0];
    double open_total = total, open_size = 0;
    std::size_t opened = 0;
    for (std::size_t g = 0; g < groups; ++g) {
      const double s = static_cast<double>(code_.sum(keys[g]));
      const std::size_t slots = static_cast<std::size_t>(layout_.groups[g].size) - code_.fill(keys[g]);
      const double high = s + (top[0] - *(top - slots));
      q_box += high * high * inverse_[g];
      total += s;
      lower_[g] = (s + (below[slots] - below[0])) * inverse_[g];
      upper_[g] = high * inverse_[g];
      if (slots > 0) {
        open_[opened++] = {g, slots, s, s * inverse_[g]};
        open_total += s;
        open_size += layout_.groups[g].size;
      } else {
        q_closed += s * s * inverse_[g];
      }
    }
    Verdict verdict = Verdict::open;
    if (q_box < q_none_ ||
        (opened <= kMostOrdersTried && !block_maximum_reaches(opened, q_none_ - q_closed))) {
      verdict = Verdict::none_extreme;
    } else if (relaxed_minimum(groups, total, open_total, open_size) >= q_extreme_) {
      verdict = Verdict::all_extreme;
    }
    if (verdict == Verdict::open) return verdict;
    ways = 1;
    std::size_t left = n_ - i;
    for (std::size_t o = 0; o < opened; ++o) {
      ways *= binomial_[left * width_ + open_[o].slots];
      left -= open_[o].slots;
    }
    return ways < 0x1p900 ? verdict : Verdict::open;
  }

 private:
  // The bounds take a pass over the groups per state, and every order of the
  // open groups for the largest Q; past a couple of dozen groups that costs
  // more than the states it saves.
  static constexpr std::size_t kMostGroupsBounded = 24;
  static constexpr std::size_t kMostOrdersTried = 4;

  struct Open {
    std::size_t group;
    std::size_t slots;
    double sum;
    double mean;
  };

  // Whether some order of consecutive blocks gives the open groups a Q of at
  // least `wanted`. The first order tried gives the largest ranks to the
  // groups ahead, which most often reaches it.
  bool block_maximum_reaches(std::size_t opened, double wanted) {
    for (std::size_t a = 1; a < opened; ++a) {
      const Open o = open_[a];
      std::size_t b = a;
      for (; b > 0 && open_[b - 1].mean < o.mean; --b) open_[b] = open_[b - 1];
      open_[b] = o;
    }
    std::array<std::size_t, kMostOrdersTried> order{};
    for (std::size_t o = 0; o < opened; ++o) order[o] = o;
    do {
      double q = 0;
      const double* top = cumulative_.data() + n_;
      for (std::size_t o = 0; o < opened; ++o) {
        const Open& g = open_[order[o]];
        const double y = g.sum + (top[0] - *(top - g.slots));
        top -= g.slots;
        q += y * y * inverse_[g.group];
      }
      if (q >= wanted) return true;
    } while (std::next_permutation(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(opened)));
    return false;
  }

  // A lower bound on min sum y_g^2 / n_g over lower_g <= y_g / n_g <=
  // upper_g with sum y_g = total, by Lagrange duality: for every mu,
  //   sum_g min over the range of (y_g^2 / n_g - 2 mu y_g) + 2 mu total,
  // taken at y_g = n_g clamp(mu, lower_g, upper_g), is at most the minimum.
  // mu is tried at the common mean of the open groups (the minimum itself
  // when no range binds) and one secant step on from there.
  double relaxed_minimum(std::size_t groups, double total, double open_total, double open_size) {
    if (!(open_size > 0)) {
      double q = 0;
      for (std::size_t g = 0; g < groups; ++g) q += layout_.groups[g].size * lower_[g] * lower_[g];
      return q;
    }
    auto dual = [&](double mu, double& filled, double& free_size) {
      double value = 2 * mu * total;
      filled = 0;
      free_size = 0;
      for (std::size_t g = 0; g < groups; ++g) {
        const double n_g = layout_.groups[g].size;
        const double m = std::clamp(mu, lower_[g], upper_[g]);
        value += n_g * m * (m - 2 * mu);
        filled += n_g * m;
        if (lower_[g] < mu && mu < upper_[g]) free_size += n_g;
      }
      return value;
    };
    double filled = 0, free_size = 0;
    const double mu = open_total / open_size;
    double best = dual(mu, filled, free_size);
    if (filled != total && free_size > 0) {
      double ignored_filled = 0, ignored_size = 0;
      best = std::max(best, dual(mu + (total - filled) / free_size, ignored_filled, ignored_size));
    }
    return best;
  }

  const Layout& layout_;
  const KeyCode& code_;
  std::size_t n_;
  std::size_t width_ = 1;
  bool active_ = false;
  double q_extreme_ = 0, q_none_ = 0;  // Q (of doubled sums) at the threshold's two sides
  std::vector<double> cumulative_;     // sums of the smallest doubled ranks
  std::vector<double> binomial_;       // C(r, m) for m up to the largest group
  std::vector<double> inverse_;        // 1 / n_g
  std::array<double, kMostGroupsBounded> lower_{}, upper_{};
  std::array<Open, kMostGroupsBounded> open_{};
};

}  // namespace

TallyOutcome kw_exact_by_rank_sums(const KwProblem& problem, frame::Budget& budget) {
  TallyOutcome outcome;
  if (problem.sizes.empty()) return outcome;
  std::vector<std::uint32_t> doubled;
  if (!doubled_ranks(problem.ranks, doubled)) {
    outcome.ending = frame::Ending::refused(frame::kStatusLimit,
                                            "The ranks of %zu values do not fit the keys of the "
                                            "exact search.",
                                            problem.ranks.size());
    return outcome;
  }
  const KwStatistic statistic(problem.sizes, problem.ties);
  const double threshold = problem.observed - kernel::statistic_tolerance();
  const Layout layout(problem.sizes);
  const std::size_t width = layout.groups.size();
  std::int32_t largest = 0;
  for (std::int32_t size : problem.sizes) largest = std::max(largest, size);
  std::uint64_t largest_sum = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(largest); ++i) {
    largest_sum += doubled[doubled.size() - 1 - i];
  }
  const KeyCode code(width, largest, largest_sum);
  if (code.value_bits > 32) {
    outcome.ending = frame::Ending::refused(
        frame::kStatusLimit,
        "The rank sums of a group of %d values (up to %llu, doubled) and its fill take %u bits, "
        "more than the 32 of the exact search's keys.",
        largest, static_cast<unsigned long long>(largest_sum), code.value_bits);
    return outcome;
  }
  std::uint64_t memory_ceiling = budget.memory_ceiling();
  const std::uint64_t bounds_bytes = Settler::bytes_for(doubled.size(), largest);
  if (bounds_bytes > memory_ceiling) {
    outcome.ending = frame::Ending::memory(bounds_bytes);
    return outcome;
  }
  memory_ceiling -= bounds_bytes;  // what the layers may hold

  StateLayer current(code.words), next(code.words);
  std::vector<std::uint32_t> from(width, 0), key(width, 0), packed(code.words, 0);
  current.watch(budget);
  next.watch(budget);
  auto stopped = [&] {
    outcome.ending = budget.ending();
    return outcome;
  };
  auto past_ceiling = [&] {
    if (budget.stopped()) return stopped();
    outcome.ending = frame::Ending::memory(bounds_bytes + bytes_wanted(current, next));
    return outcome;
  };
  if (!current.add(packed.data(), 1.0, memory_ceiling)) return past_ceiling();
  Settler settler(doubled, layout, code, statistic, threshold);
  Tally& tally = outcome.tally;

  // The budget is tested before every state is expanded; the clock is read
  // at the first test and then once some thousand placements have been made.
  frame::PacedCheck paced(budget, kTransitionsPerClockRead);
  for (std::size_t i = 0; i < doubled.size(); ++i) {
    budget.set_fraction(static_cast<double>(i) / static_cast<double>(doubled.size()));
    const std::uint32_t rank = doubled[i];
    next.clear();
    next.scale = current.scale;
    const std::uint64_t held = current.bytes();
    const std::uint64_t room = memory_ceiling > held ? memory_ceiling - held : 0;
    const std::uint32_t step = (rank << code.fill_bits) + 1;
    for (std::size_t e = 0; e < current.size(); ++e) {
      const double count = current.count(e);
      if (paced.check()) return stopped();
      code.unpack(current.key(e), from.data());
      double ways = 0;
      const Settler::Verdict verdict = settler.settle(from.data(), i, ways);
      if (verdict != Settler::Verdict::open) {
        tally.add_product(count, ways, verdict == Settler::Verdict::all_extreme, current.scale);
        continue;
      }
      std::size_t run_start = 0;
      for (std::size_t g = 0; g < width; ++g) {
        const std::size_t end = layout.class_end[g];
        if (g == 0 || layout.class_end[g - 1] != end || from[g - 1] != from[g]) run_start = g;
        // Of a run of identical groups only the last takes the position: it
        // stays in order by moving right past smaller keys.
        if (g + 1 < end && from[g + 1] == from[g]) continue;
        if (static_cast<std::int32_t>(code.fill(from[g])) == layout.groups[g].size) continue;
        for (std::size_t h = 0; h < width; ++h) key[h] = from[h];
        key[g] += step;
        for (std::size_t h = g; h + 1 < end && key[h] > key[h + 1]; ++h) std::swap(key[h], key[h + 1]);
        code.pack(key.data(), packed.data());
        const double identical = static_cast<double>(g - run_start + 1);
        if (!next.add_soon(packed.data(), count * identical, room)) return past_ceiling();
        paced.count(1);
      }
    }
    if (!next.flush(room)) return past_ceiling();
    std::swap(current, next);
    current.rescale();
  }

  // Every position is placed: each state is a vector of rank sums.
  std::vector<double> sums(problem.sizes.size(), 0.0);
  auto statistic_of = [&](const std::uint32_t* keys) {
    for (std::size_t g = 0; g < width; ++g) {
      sums[layout.groups[g].caller] = static_cast<double>(code.sum(keys[g])) * 0.5;
    }
    return statistic(sums);
  };
  for (std::size_t e = 0; e < current.size(); ++e) {
    if (paced.check()) return stopped();
    const double count = current.count(e);
    code.unpack(current.key(e), from.data());
    const std::uint32_t* keys = from.data();
    const double h = statistic_of(keys);
    const double spread = ordering_spread(statistic, h, width);
    if (h >= threshold + spread) {
      tally.add(count, count, current.scale);
    } else if (h >= threshold - spread) {
      // Every ordering of the state's equal-size groups reaches the state
      // as often as any other.
      tally.add(count, 0.0, current.scale);
      std::vector<std::uint32_t> ordering(keys, keys + width);
      double orderings = 0, reaching = 0;
      do {
        if (paced.check()) return stopped();
        orderings += 1;
        if (statistic_of(ordering.data()) >= threshold) reaching += 1;
      } while (next_ordering(ordering, layout));
      tally.add(0.0, count / orderings * reaching, current.scale);
    } else {
      tally.add(count, 0.0, current.scale);
    }
  }
  return outcome;
}

}  // namespace tarvik::rank_tests
