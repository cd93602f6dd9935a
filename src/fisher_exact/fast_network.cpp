// The network is walked as the reference walks it: a node is the sorted list
// of row totals still open, the columns are placed in ascending order of their
// totals, and each node carries its past paths, lengths within the tolerance
// merged. What makes it fast:
//  - the longest and shortest remaining paths of a daughter are exact where
//    a path needs them: for a sub-table with two rows, or with two columns
//    left, by a walk over its columns (rows); otherwise the longest by a
//    flow, and the shortest bracketed by a ceiling and a table's value, the
//    reference's search settling it only for a path between the two;
//  - a node's past paths are kept sorted by length, so the paths that a
//    daughter settles whole are one prefix (added from running sums) and the
//    undecided ones one range, handed on as a run and merged with the
//    daughter's other runs at the end of the stage;
//  - rows of equal open total are placed once, with the number of orderings
//    as a factor of the frequencies;
//  - the last two columns are not walked as a stage: each daughter with two
//    columns left lists the lengths of its completions once, and its
//    undecided paths, merged as a node's are (paths that arrive by different
//    arcs mostly share their lengths), are settled against that list.
// On the deviance form of ln k! the arcs carry their cells alone, and the
// weight of a daughter's completions is formed from saddle-point terms of its
// own (a difference of ln k! at its totals would bring back their magnitude).
#include "fisher_exact/fast_network.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "fisher_exact/ascending_mass.hpp"
#include "fisher_exact/cell_sums.hpp"
#include "fisher_exact/deviance_form.hpp"
#include "fisher_exact/next_daughter.hpp"
#include "fisher_exact/path_bounds.hpp"
#include "fisher_exact/sort_lengths.hpp"
#include "fisher_exact/stores.hpp"
#include "fisher_exact/tied_daughters.hpp"
#include "fisher_exact/two_row_walk.hpp"
#include "frame/messages.hpp"

namespace tarvik::fexact {

namespace {

// A walk over two rows is used when its work stays below this; beyond it the
// general bounds serve (their cost does not grow with the totals).
constexpr std::uint64_t kWalkWorkLimit = 50'000'000;
// A daughter of more runs than this is merged through a table keyed by
// length cell rather than a heap.
constexpr std::size_t kMaxRuns = 32;
// Such a daughter whose entries pass this many is merged over windows of
// length cells, so that the table of a window stays in cache.
constexpr std::size_t kWindowEntries = 2048;
// Whatever ceiling the caller sets, the stores stay within this, so that the
// indices of paths and completions keep to 32 bits.
constexpr std::uint64_t kMostBytes = std::uint64_t{1} << 36;
// The caller's time limit is read every this many steps.
constexpr std::uint64_t kPace = 256;
constexpr double kFixedTimeLimit = 7.0;  // seconds

struct Entry {
  double len, freq;
  std::int64_t cell;  // floor(len / tol): lengths in one cell merge
};

std::size_t mix(std::uint64_t x) { return static_cast<std::size_t>((x * 0x9E3779B97F4A7C15ull) >> 32); }
std::int64_t cell_of(double len) { return static_cast<std::int64_t>(std::floor(len * (1.0 / kTolerance))); }

// The paths of the nodes of one stage, each node's sorted by length.
struct StagePaths {
  std::vector<std::int64_t> keys;
  std::vector<std::size_t> begin{0};  // node i: [begin[i], begin[i + 1])
  std::vector<double> len, freq;

  std::size_t nodes() const { return keys.size(); }
  // Keys are counted at the width they need (4 bytes where they fit 32 bits).
  std::uint64_t bytes(std::uint64_t key_bytes) const {
    return keys.capacity() * key_bytes + begin.capacity() * 8 + (len.capacity() + freq.capacity()) * 8;
  }
};

// Appends a sorted stream of paths, merging a length into the one before it
// when it lies within the tolerance of that entry's length.
class MergedOutput {
 public:
  explicit MergedOutput(StagePaths& out) : out_(out), first_(out.len.size()) {}
  void add(double len, double freq) {
    if (out_.len.size() > first_ && len - out_.len.back() <= kTolerance) {
      out_.freq.back() += freq;
      return;
    }
    out_.len.push_back(len);
    out_.freq.push_back(freq);
  }

 private:
  StagePaths& out_;
  std::size_t first_;
};

// A range of a mother's sorted paths, shifted by the arc length (a stage
// holds fewer than 2^32 paths: the memory ceiling sees to that).
struct Run {
  std::uint32_t begin, end;
  double shift;
  double times;  // the arcs it stands for
};

// The lengths of the completions of a node with two columns left, ascending,
// each with the number of completions that have it.
struct Completions {
  std::vector<double> len, count;
  AscendingMass mass;
  // How many lengths lie below t, found through a grid over the lengths:
  // first[i] counts those whose grid position is below i.
  double low = 0, scale = 0;
  std::vector<std::uint32_t> first;

  void index() {
    const std::size_t n = len.size();
    low = len.front();
    const double width = len.back() - low;
    const std::size_t cells = 4 * n;
    scale = width > 0 ? static_cast<double>(cells) / width : 0;
    first.assign(cells + 1, 0);
    std::size_t i = 0;
    for (std::size_t cell = 0; cell <= cells; ++cell) {
      while (i < n && (len[i] - low) * scale < static_cast<double>(cell)) ++i;
      first[cell] = static_cast<std::uint32_t>(i);
    }
  }
  std::size_t at_most(double t) const {
    if (!(t >= low)) return 0;
    const double at = (t - low) * scale;
    const std::size_t last = first.size() - 1;
    if (at >= static_cast<double>(last)) return count_within(first[last], len.size(), t);
    // The grid position rises with the length: every length before
    // first[cell] lies below t, every one from first[cell + 1] on above it.
    const auto cell = static_cast<std::size_t>(at);
    return count_within(first[cell], first[cell + 1], t);
  }
  std::size_t count_within(std::size_t from, std::size_t to, double t) const {
    return static_cast<std::size_t>(std::upper_bound(len.begin() + static_cast<std::ptrdiff_t>(from),
                                                     len.begin() + static_cast<std::ptrdiff_t>(to), t) -
                                    len.begin());
  }
};

// A node of the next stage as a daughter: its bounds, and the paths it
// receives during the stage.
struct Daughter {
  std::int64_t key = 0;
  double settle_below = 0;  // O - longest remaining: a path at most this (less w) is settled whole
  double drop_from = 0;     // O - shortest remaining: a path from this (less w) on adds nothing
  double drop_sure = 0;     // while !drop_exact: a path below this (less w) is not dropped
  bool drop_exact = true;   // drop_from is exact, not a bound
  double rest = 0;          // ln M! - sum ln e_i! - D: the weight of all completions, less w
  double exp_rest = 0;      // exp(rest), where the factorials are in range
  std::vector<Run> runs;
  std::vector<std::int32_t> open;     // open totals, sorted (for the completions)
  std::unique_ptr<Completions> completions;
};

class FastNetwork {
 public:
  FastNetwork(const Problem& p, frame::Budget& budget, std::size_t run_batch, std::size_t window_entries)
      : P_(p), L_(p.log_fact), zero_(p.mean_cell), slope_(p.mean_cell > 0 ? std::log(p.mean_cell) : 0),
        budget_(budget), paced_(budget, kPace), fixed_(p.fixed_time_limit && p.cols.size() > 2),
        memory_ceiling_(std::min(budget.memory_ceiling(), kMostBytes)),
        key_bytes_(p.key_limit > std::numeric_limits<std::int32_t>::max() ? 8 : 4),
        p_value_(outcome_.p_value), r_(p.rows.size()), c_(p.cols.size()),
        window_entries_(window_entries == 0 ? kWindowEntries : window_entries),
        run_batch_(run_batch == 0 ? kRunBatch : run_batch) {}

  Outcome run();

 private:
  double L(std::int64_t k) const { return L_[static_cast<std::size_t>(k)]; }
  // The term of a column total in an arc: none in the deviance form.
  double column_term(std::int64_t k) const { return zero_ > 0 ? 0.0 : L(k); }

  bool over_memory() {
    const std::uint64_t held = held_bytes();
    if (held <= memory_ceiling_) return false;
    outcome_.ending = frame::Ending::memory(held);
    return true;
  }
  std::uint64_t held_bytes() const {
    return current_.bytes(key_bytes_) + next_.bytes(key_bytes_) + daughter_bytes_ + walk_bytes_ +
           merge_bytes_ + (weights_.capacity() + tops_.capacity()) * 8;
  }
  // Counts `steps` of work; true once the caller's limit has passed, the
  // caller cancelled, or (where it applies) the fixed 7 s have passed.
  bool stopped(std::uint64_t steps = 1) {
    if (steps > 1) paced_.count(steps - 1);
    if (paced_.check()) {
      outcome_.ending = budget_.ending();
      return true;
    }
    if (fixed_ && budget_.stopped_at() > kFixedTimeLimit) {
      outcome_.ending = frame::Ending::refused(frame::kStatusTime, "%s", frame::msg::kFexactTimeExceeded);
      stopped_fixed_ = true;
    }
    return stopped_fixed_;
  }

  void set_up_stages();
  void build_radix();
  std::int64_t encode(std::span<const std::int32_t> e) const;
  void decode(std::int64_t key, std::span<std::int32_t> e) const;

  bool last_stage_only();
  bool place_column(std::size_t b);
  Daughter& daughter_of(std::span<const std::int32_t> e, std::size_t b);
  void set_bounds(Daughter& d, std::size_t b);
  void exact_drop(Daughter& d, std::size_t b);
  bool build_completions(Daughter& d);
  bool settle_last_stage(bool final);
  void release(Daughter& d, bool final);
  void add_run(Daughter& d, std::size_t begin, std::size_t end, double shift, double times);
  void settle_run(const Run& run, Completions& comp);
  void merge_runs(const Daughter& d, StagePaths& out);
  void merge_windows(const Daughter& d, MergedOutput& out);
  void start_window();
  void empty_table(std::size_t used);
  void gather_window();
  void hash_in(double len, double freq, std::int64_t cell);
  bool finish_stage();

  const Problem& P_;
  std::span<const double> L_;
  // The deviance form's L[0] and slope (m and ln m); 0 for ln k!.
  double zero_, slope_;
  // Per first open column b, in the deviance form: the part of a daughter's
  // completion weight that its open totals leave alike, and the sum of the
  // constants by which the arcs of the columns before b fall short of
  // ln(n! / prod d_i!) (the products below work on those).
  std::vector<double> stage_rest_, stage_shift_;
  frame::Budget& budget_;
  frame::PacedCheck paced_;
  bool fixed_;
  bool stopped_fixed_ = false;
  std::uint64_t memory_ceiling_;
  std::uint64_t key_bytes_;
  Outcome outcome_;
  double& p_value_;
  std::size_t r_, c_;
  std::vector<std::int64_t> radix_;

  std::optional<TwoRowWalk> walk_;  // r = 2: the walk over all suffixes of the columns
  std::uint64_t walk_bytes_ = 0;
  std::vector<std::int32_t> path_ints_;
  std::vector<double> path_reals_;
  PathScratch scratch_;
  CellSums sums_;

  StagePaths current_, next_;
  std::vector<Daughter> daughters_;
  std::vector<std::int32_t> slots_;  // open addressing: daughter index, -1 free
  std::uint64_t daughter_bytes_ = 0;
  // A daughter of many runs is merged through a table keyed by length cell.
  // Each path meets its cell's slot alone, which holds the entry itself.
  std::vector<Entry> entries_;
  struct Slot {
    Entry entry;
    std::uint32_t stamp;  // the slot is in use when this is the window's generation
  };
  std::vector<Slot> index_;  // open addressing: its first index_used_ slots
  std::size_t index_used_ = 0, in_use_ = 0;
  std::size_t window_entries_;
  std::uint32_t generation_ = 0;
  std::vector<std::size_t> cursors_;  // per run: its first path not yet merged
  std::uint64_t merge_bytes_ = 0;
  struct Head {
    double len;
    std::size_t run, at;
  };
  std::vector<Head> heap_;
  // The last stage: every path's weight relative to the top of its node, and
  // that top (NaN where the node's weights span too widely for one).
  std::vector<double> weights_, tops_;
  std::size_t last_runs_ = 0;  // runs since the last batch was settled
  static constexpr std::size_t kRunBatch = std::size_t{1} << 22;
  std::size_t run_batch_;
  bool last_ = false;  // the daughters have two columns left
  // Up to this total every k! and 1 / k! is a double, and so is the weight of
  // any arc (n! / prod d_i!) with the other factors of a share: those are
  // formed from products instead of exponentials.
  static constexpr std::int32_t kProductTotal = 160;
  bool products_ = false;
  std::vector<double> fact_, inv_fact_;
  std::vector<std::uint64_t> sort_keys_, sort_spare_;
};

void FastNetwork::set_up_stages() {
  // The completions of a daughter whose first open column is b, with open
  // totals e_i (all r of them) and M = the sum of C_b, ..., C_(c-1), weigh
  // sum over their tables of exp(-sum of L[x] over the r (c - b) cells)
  //   = exp(-r (c - b) m) m^M M! / (prod e_i! prod C_j!),
  // the even multinomial of the e_i times the Poisson probabilities of the
  // C_j at mean r m; the multinomial's parts alone depend on the daughter.
  stage_rest_.assign(c_ + 1, 0);
  const double mean = static_cast<double>(r_) * zero_;
  std::int64_t M = 0;
  double poisson = 0;
  for (std::size_t b = c_; b-- > 0;) {
    M += P_.cols[b];
    poisson += log_poisson(P_.cols[b], mean);
    stage_rest_[b] = (stirling_part(static_cast<double>(M)) + poisson) - P_.constant;
  }
  for (std::size_t b = 0; b < c_; ++b) {
    // An arc of column b weighs -sum L[d_i] = ln(n! / prod d_i!) - L[n] - (r - 1) m.
    stage_shift_[b + 1] = stage_shift_[b] - (L(P_.cols[b]) + static_cast<double>(r_ - 1) * zero_);
  }
}

void FastNetwork::build_radix() {
  radix_.assign(r_, 1);
  for (std::size_t i = 1; i < r_; ++i) radix_[i] = radix_[i - 1] * (std::int64_t{P_.rows[i - 1]} + 1);
}

std::int64_t FastNetwork::encode(std::span<const std::int32_t> e) const {
  std::int64_t key = 0;
  for (std::size_t i = 0; i < r_; ++i) key += e[i] * radix_[i];
  return key;
}

void FastNetwork::decode(std::int64_t key, std::span<std::int32_t> e) const {
  std::int64_t k = key;
  for (std::size_t i = r_; i-- > 1;) {
    e[i] = static_cast<std::int32_t>(k / radix_[i]);
    k -= e[i] * radix_[i];
  }
  e[0] = static_cast<std::int32_t>(k);
}

// The longer dimension is 2: the root's daughters are the complete tables.
// The same arithmetic as the reference, so these tables give the same bits.
bool FastNetwork::last_stage_only() {
  std::vector<std::int32_t> T(P_.rows.begin(), P_.rows.end()), d(r_), e(r_);
  const std::int32_t n = P_.cols[0], M = P_.cols[1];
  DaughterCursor cursor;
  if (!first_daughter(T, n, d, cursor)) return true;
  const double O = P_.observed, D = P_.constant;
  do {
    if (stopped()) return false;
    double placed = 0, left = 0;
    for (std::int32_t x : d) placed += L(x);
    for (std::size_t i = 0; i < r_; ++i) left += L(T[i] - d[i]);
    const double w = column_term(n) - placed;
    const double z = column_term(M) - left - D + w;
    if (0 <= O - z - D) p_value_ += std::exp(z);
  } while (next_daughter(T, d, cursor));
  return true;
}

void FastNetwork::set_bounds(Daughter& d, std::size_t b) {
  // b: the first open column (0-based) of the daughter's stage.
  const std::span<const std::int32_t> cols = std::span<const std::int32_t>(P_.cols).subspan(b);
  std::size_t f = 0;
  while (f < r_ && d.open[f] == 0) ++f;
  const std::span<const std::int32_t> rows = std::span<const std::int32_t>(d.open).subspan(f);
  std::int64_t M = 0;
  double S = 0, open_rows = 0;
  for (std::int32_t t : cols) {
    M += t;
    S += L(t);
  }
  // (The deviance form's table reaches the column totals only, and needs
  // the open row totals only as the cells of one open column.)
  if (zero_ == 0 || cols.size() <= 1) {
    for (std::int32_t t : rows) open_rows += L(t);
  }
  // A completion's length is `terms` less the sum over its open cells of the
  // entries read less L[0], which the searches below give (S and open_rows
  // become those sums for one open row, one open column).
  double terms = S;
  // Where the searches sum raw entries over every open cell, this many
  // times L[0] comes off.
  auto less_zeros = [&](std::size_t cells) { return static_cast<double>(cells) * zero_; };
  if (zero_ > 0) {
    terms = -less_zeros(r_ * cols.size());
    S -= less_zeros(cols.size());
    open_rows -= less_zeros(rows.size());
    d.rest = stage_rest_[b] + even_split_parts(d.open, M);
  } else {
    d.rest = L(M) - open_rows - P_.constant;
  }
  if (products_) d.exp_rest = std::exp(d.rest + stage_shift_[b]);
  // The smallest and largest sum of ln x! (of the entries less L[0]) over the open cells.
  double smallest = 0, largest = 0;
  auto one_query_cost = [&](std::span<const std::int32_t> walked, std::int32_t s) {
    return P_.walk_cost_by_reach ? TwoRowWalk::reach_cost(walked, s) : TwoRowWalk::cost(walked, s);
  };
  if (rows.size() <= 1 || cols.size() <= 1) {
    smallest = largest = rows.size() == 1 ? S : (rows.empty() ? 0 : open_rows);
  } else if (cols.size() == 2 && one_query_cost(rows, cols[0]) <= kWalkWorkLimit) {
    const TwoRowWalk::Extremes x = two_row_extremes(rows, cols[0], L_, &budget_);
    smallest = x.smallest - less_zeros(2 * rows.size());
    largest = x.largest - less_zeros(2 * rows.size());
  } else if (rows.size() == 2 && walk_) {
    const TwoRowWalk::Extremes x = walk_->at(b, rows[0]);
    smallest = x.smallest - less_zeros(2 * cols.size());
    largest = x.largest - less_zeros(2 * cols.size());
  } else if (rows.size() == 2 && one_query_cost(cols, rows[0]) <= kWalkWorkLimit) {
    const TwoRowWalk::Extremes x = two_row_extremes(cols, rows[0], L_, &budget_);
    smallest = x.smallest - less_zeros(2 * cols.size());
    largest = x.largest - less_zeros(2 * cols.size());
  } else {
    // The least sum exactly by a flow; the greatest only as far as a ceiling
    // and a table's value go, the search being left until a path lies
    // between the two (exact_drop).
    smallest = sums_.least(rows, cols, L_, &budget_) - less_zeros(rows.size() * cols.size());
    largest = CellSums::most_ceiling(rows, cols, L_, zero_);
    const double table = sums_.greedy_table(rows, cols, L_, zero_);
    if (largest - table > kTolerance * 1e-3) {
      d.settle_below = P_.observed - (terms - smallest);
      d.drop_from = P_.observed - (terms - largest);
      d.drop_sure = P_.observed - (terms - table);
      d.drop_exact = false;
      return;
    }
  }
  d.settle_below = P_.observed - (terms - smallest);
  d.drop_from = d.drop_sure = P_.observed - (terms - largest);
}

void FastNetwork::exact_drop(Daughter& d, std::size_t b) {
  const std::span<const std::int32_t> cols = std::span<const std::int32_t>(P_.cols).subspan(b);
  std::size_t f = 0;
  while (f < r_ && d.open[f] == 0) ++f;
  const std::span<const std::int32_t> rows = std::span<const std::int32_t>(d.open).subspan(f);
  double S = 0;
  for (std::int32_t t : cols) S += L(t);
  double terms = S;  // as in set_bounds
  if (zero_ > 0) {
    terms = -static_cast<double>(r_ * cols.size()) * zero_;
    S -= static_cast<double>(cols.size()) * zero_;
  }
  const double largest = -shortest_path(rows, cols, S, L_, scratch_, zero_);
  d.drop_from = d.drop_sure = P_.observed - (terms - largest);
  d.drop_exact = true;
}

Daughter& FastNetwork::daughter_of(std::span<const std::int32_t> e, std::size_t b) {
  const std::int64_t key = encode(e);
  if (4 * (daughters_.size() + 1) > 3 * slots_.size()) {
    std::vector<std::int32_t> grown(std::max<std::size_t>(1024, 2 * slots_.size()), -1);
    const std::size_t mask = grown.size() - 1;
    for (std::size_t i = 0; i < daughters_.size(); ++i) {
      std::size_t at = mix(static_cast<std::uint64_t>(daughters_[i].key)) & mask;
      while (grown[at] >= 0) at = (at + 1) & mask;
      grown[at] = static_cast<std::int32_t>(i);
    }
    daughter_bytes_ += (grown.size() - slots_.size()) * 4;
    slots_.swap(grown);
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = mix(static_cast<std::uint64_t>(key)) & mask;
  for (; slots_[at] >= 0; at = (at + 1) & mask) {
    Daughter& d = daughters_[static_cast<std::size_t>(slots_[at])];
    if (d.key == key) return d;
  }
  slots_[at] = static_cast<std::int32_t>(daughters_.size());
  Daughter& d = daughters_.emplace_back();
  d.key = key;
  d.open.assign(e.begin(), e.end());
  daughter_bytes_ += sizeof(Daughter) + 4 * r_;
  set_bounds(d, b);
  return d;
}

bool FastNetwork::build_completions(Daughter& d) {
  auto comp = std::make_unique<Completions>();
  const std::int32_t n2 = P_.cols[c_ - 2], n3 = P_.cols[c_ - 1];
  std::vector<double> lens, times;
  TiedDaughters split;
  if (split.first(d.open, n2)) {
    const double top = column_term(n2) + column_term(n3);
    do {
      const std::span<const std::int32_t> x = split.column();
      double cells = 0;
      for (std::size_t i = 0; i < r_; ++i) cells += L(x[i]) + L(d.open[i] - x[i]);
      lens.push_back(top - cells);
      times.push_back(split.multiplicity());
      if ((lens.size() & 1023) == 0) {
        daughter_bytes_ += 1024 * 16;
        if (stopped(1024) || over_memory()) return false;
      }
    } while (split.next());
  }
  // By length, each with the completions it stands for.
  std::vector<std::size_t> order(lens.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (!lens.empty()) sort_lengths(lens, sort_keys_, sort_spare_, order);
  for (std::size_t i = 0; i < lens.size(); ++i) {
    const double v = lens[i];
    if (!comp->len.empty() && v - comp->len.back() <= kTolerance) {
      comp->count.back() += times[order[i]];
    } else {
      comp->len.push_back(v);
      comp->count.push_back(times[order[i]]);
    }
  }
  // lengths, counts, their weights and running sums, and the grid.
  daughter_bytes_ += comp->len.size() * 48 + 64;
  comp->mass.assign(comp->len, comp->count);
  if (!comp->len.empty()) comp->index();
  d.completions = std::move(comp);
  return true;
}

// Each daughter's undecided paths, merged, against the lengths of its
// completions: a path of length p takes every completion up to O - p. Until
// the final call the completions are kept for the runs still to come.
bool FastNetwork::settle_last_stage(bool final) {
  StagePaths merged;
  AscendingMass mass;
  const double O = P_.observed, D = P_.constant;
  for (Daughter& d : daughters_) {
    if (d.runs.empty()) continue;
    std::size_t work = 0;
    for (const Run& run : d.runs) work += run.end - run.begin;
    if (stopped(work)) return false;
    if (!d.completions && !build_completions(d)) return false;
    Completions& comp = *d.completions;
    comp.mass.ensure(comp.len.size());
    if (d.runs.size() <= kMaxRuns) {
      // Few runs seldom share their lengths: each path meets the list.
      for (const Run& run : d.runs) settle_run(run, comp);
      release(d, final);
      continue;
    }
    merged.len.clear();
    merged.freq.clear();
    merge_runs(d, merged);
    mass.assign(merged.len, merged.freq);
    const std::size_t n = merged.len.size();
    if (mass.spans() == 1 && comp.mass.spans() == 1) {
      mass.ensure(n);
      double acc = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = comp.at_most(O - merged.len[i]);
        if (k == 0) break;
        acc += mass.weight(i) * comp.mass.running(k - 1);
      }
      p_value_ += acc * std::exp(mass.top(0) + comp.mass.top(0) - D);
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = comp.at_most(O - merged.len[i]);
        if (k == 0) break;
        p_value_ += merged.freq[i] * comp.mass.below(k, merged.len[i] - D);
      }
    }
    merge_bytes_ = std::max<std::uint64_t>(merge_bytes_, merged.bytes(key_bytes_));
    release(d, final);
    if (over_memory()) return false;
  }
  return true;
}

void FastNetwork::release(Daughter& d, bool final) {
  daughter_bytes_ -= std::min<std::uint64_t>(daughter_bytes_, d.runs.size() * sizeof(Run));
  d.runs = {};
  if (!final) return;
  daughter_bytes_ -= std::min<std::uint64_t>(daughter_bytes_, d.completions->len.size() * 48 + 64);
  d.completions.reset();
}

// The paths of one run, each against the list of completions.
void FastNetwork::settle_run(const Run& run, Completions& comp) {
  const double base = P_.observed - run.shift;
  const double top = tops_[run.begin];
  if (!std::isnan(top) && comp.mass.spans() == 1) {
    double acc = 0;
    for (std::size_t i = run.begin; i < run.end; ++i) {
      const std::size_t k = comp.at_most(base - current_.len[i]);
      if (k == 0) break;
      acc += weights_[i] * comp.mass.running(k - 1);
    }
    p_value_ += run.times * acc * std::exp(top + run.shift + comp.mass.top(0) - P_.constant);
    return;
  }
  for (std::size_t i = run.begin; i < run.end; ++i) {
    const std::size_t k = comp.at_most(base - current_.len[i]);
    if (k == 0) break;
    p_value_ += run.times * current_.freq[i] * comp.mass.below(k, current_.len[i] + run.shift - P_.constant);
  }
}

// A fresh table for the next window (stamps 0 are those of fresh slots,
// never in use), sized for as many entries as the last one had.
void FastNetwork::start_window() {
  std::size_t used = 1024;
  while (used < 2 * in_use_) used *= 2;
  empty_table(used);
}

void FastNetwork::empty_table(std::size_t used) {
  index_used_ = used;
  in_use_ = 0;
  if (++generation_ == 0) {
    for (Slot& slot : index_) slot.stamp = 0;
    generation_ = 1;
  }
  if (index_.size() < index_used_) index_.resize(index_used_, Slot{{0, 0, 0}, 0});
}

// The window's entries, in the order of their slots.
void FastNetwork::gather_window() {
  entries_.clear();
  for (std::size_t at = 0; at < index_used_; ++at) {
    if (index_[at].stamp == generation_) entries_.push_back(index_[at].entry);
  }
}

void FastNetwork::hash_in(double len, double freq, std::int64_t cell) {
  if (2 * (in_use_ + 1) > index_used_) {
    // Twice the slots, the window's entries placed anew under a new stamp.
    gather_window();
    empty_table(2 * index_used_);
    for (const Entry& e : entries_) hash_in(e.len, e.freq, e.cell);
  }
  const std::size_t mask = index_used_ - 1;
  std::size_t at = mix(static_cast<std::uint64_t>(cell)) & mask;
  for (; index_[at].stamp == generation_; at = (at + 1) & mask) {
    if (index_[at].entry.cell == cell) {
      index_[at].entry.freq += freq;
      return;
    }
  }
  index_[at] = {{len, freq, cell}, generation_};
  ++in_use_;
}

// The runs' paths merged by length cell, as one window while its table stays
// small, else window by window in ascending order of cells: every path of a
// cell falls in one window and meets the others of its cell in the order of
// a merge of the whole daughter at once, so the entries and their sums are
// the same.
void FastNetwork::merge_windows(const Daughter& d, MergedOutput& out) {
  const std::size_t runs = d.runs.size();
  std::size_t paths = 0;
  for (const Run& run : d.runs) paths += run.end - run.begin;
  std::uint64_t windows = 1;
  std::int64_t lowest = 0, highest = 0, width = std::numeric_limits<std::int64_t>::max();
  bool may_split = true;
  for (;;) {
    cursors_.clear();
    for (const Run& run : d.runs) cursors_.push_back(run.begin);
    bool again = false;
    std::int64_t end = lowest;
    for (std::uint64_t window = 0; window < windows && !again; ++window) {
      end = window + 1 == windows ? std::numeric_limits<std::int64_t>::max() : end + width;
      start_window();
      std::size_t done = 0;
      for (std::size_t k = 0; k < runs; ++k) {
        const Run& run = d.runs[k];
        std::size_t i = cursors_[k];
        for (; i < run.end; ++i) {
          const double len = current_.len[i] + run.shift;
          const std::int64_t cell = cell_of(len);
          if (cell >= end) break;
          hash_in(len, current_.freq[i] * run.times, cell);
        }
        done += i - cursors_[k];
        cursors_[k] = i;
        if (may_split && in_use_ > window_entries_) {
          // Windows enough for the entries this part foretells, twice over
          // (they are not spread evenly); each run should have a few paths
          // in a window on average, else the windows cost more than they save.
          may_split = false;
          const std::uint64_t foretold = in_use_ * (paths / done + 1);
          windows = std::min<std::uint64_t>(2 * foretold / window_entries_ + 1, paths / (4 * runs) + 1);
          if (windows > 1) {
            lowest = std::numeric_limits<std::int64_t>::max();
            highest = std::numeric_limits<std::int64_t>::min();
            for (const Run& r : d.runs) {
              lowest = std::min(lowest, cell_of(current_.len[r.begin] + r.shift));
              highest = std::max(highest, cell_of(current_.len[r.end - 1] + r.shift));
            }
            width = (highest - lowest) / static_cast<std::int64_t>(windows) + 1;
            again = true;
            break;
          }
        }
      }
      if (again) break;
      gather_window();
      std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.len < b.len; });
      for (const Entry& e : entries_) out.add(e.len, e.freq);
      merge_bytes_ = std::max<std::uint64_t>(merge_bytes_, entries_.capacity() * sizeof(Entry) +
                                                               index_.capacity() * sizeof(Slot) +
                                                               cursors_.capacity() * sizeof(std::size_t));
    }
    if (!again) return;
  }
}

void FastNetwork::add_run(Daughter& d, std::size_t begin, std::size_t end, double shift, double times) {
  d.runs.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end), shift, times});
  daughter_bytes_ += sizeof(Run);
}

// Appends the paths of d's runs to out, sorted, lengths within the
// tolerance merged.
void FastNetwork::merge_runs(const Daughter& d, StagePaths& out_paths) {
  MergedOutput out(out_paths);
  if (d.runs.size() > kMaxRuns) {
    // Too many runs for a heap: merged by length cell, one daughter at a
    // time, then sorted.
    merge_windows(d, out);
  } else if (d.runs.size() == 1) {
    const Run& run = d.runs[0];
    for (std::size_t i = run.begin; i < run.end; ++i) out.add(current_.len[i] + run.shift, current_.freq[i] * run.times);
  } else {
    // A heap of the runs' heads, smallest on top: each step hands out the
    // top and lets its successor sink once.
    heap_.clear();
    for (std::size_t k = 0; k < d.runs.size(); ++k) {
      heap_.push_back({current_.len[d.runs[k].begin] + d.runs[k].shift, k, d.runs[k].begin});
    }
    std::make_heap(heap_.begin(), heap_.end(), [](const Head& a, const Head& b) { return a.len > b.len; });
    std::size_t size = heap_.size();
    while (size > 0) {
      Head top = heap_[0];
      const Run& run = d.runs[top.run];
      out.add(top.len, current_.freq[top.at] * run.times);
      if (++top.at < run.end) {
        top.len = current_.len[top.at] + run.shift;
      } else {
        top = heap_[--size];
      }
      // Sift the new head down.
      std::size_t i = 0;
      for (;;) {
        std::size_t child = 2 * i + 1;
        if (child >= size) break;
        if (child + 1 < size && heap_[child + 1].len < heap_[child].len) ++child;
        if (!(heap_[child].len < top.len)) break;
        heap_[i] = heap_[child];
        i = child;
      }
      if (size > 0) heap_[i] = top;
    }
  }
}

// The daughters with paths become the nodes of the next stage.
bool FastNetwork::finish_stage() {
  next_ = StagePaths{};
  for (Daughter& d : daughters_) {
    if (d.runs.empty()) continue;
    std::size_t work = 0;
    for (const Run& run : d.runs) work += run.end - run.begin;
    if (stopped(work)) return false;
    next_.keys.push_back(d.key);
    merge_runs(d, next_);
    next_.begin.push_back(next_.len.size());
    // The daughter's own store is no longer needed.
    d.runs = {};
  }
  daughters_.clear();
  slots_.clear();
  daughter_bytes_ = 0;
  std::swap(current_, next_);
  next_ = StagePaths{};
  return !over_memory();
}

// Places column b (0-based) at every node of the current stage.
bool FastNetwork::place_column(std::size_t b) {
  const std::int32_t n = P_.cols[b];
  const double Ln = column_term(n);
  last_ = c_ - b - 1 == 2;
  if (last_) {
    weights_.assign(current_.len.size(), 0);
    tops_.assign(current_.len.size(), 0);
    if (over_memory()) return false;
  }
  std::vector<std::int32_t> T(r_), e(r_);
  AscendingMass mass;
  for (std::size_t node = 0; node < current_.nodes(); ++node) {
    decode(current_.keys[node], T);
    const std::size_t pb = current_.begin[node], pe = current_.begin[node + 1];
    const std::span<const double> lens(current_.len.data() + pb, pe - pb);
    mass.assign(lens, std::span<const double>(current_.freq.data() + pb, pe - pb));
    const double shortest = lens.front(), longest = lens.back();
    const bool one_span = products_ && mass.spans() == 1;
    const double exp_top = one_span ? std::exp(mass.top(0) - stage_shift_[b]) : 0;
    if (last_) {
      // Each path's weight relative to the top of its node, for the runs
      // that are settled without a merge.
      const bool narrow = mass.spans() == 1;
      if (narrow) mass.ensure(lens.size());
      for (std::size_t i = 0; i < lens.size(); ++i) {
        weights_[pb + i] = narrow ? mass.weight(i) : 0;
        tops_[pb + i] = narrow ? mass.top(0) : std::numeric_limits<double>::quiet_NaN();
      }
    }
    TiedDaughters split;
    if (!split.first(T, n)) continue;
    do {
      if (stopped()) return false;
      const std::span<const std::int32_t> d = split.column();
      double placed = 0;
      for (std::int32_t x : d) placed += L(x);
      const double w = Ln - placed;
      for (std::size_t i = 0; i < r_; ++i) e[i] = T[i] - d[i];
      // Ascending, as the node keys have them.
      for (std::size_t i = 1; i < r_; ++i) {
        const std::int32_t v = e[i];
        std::size_t j = i;
        for (; j > 0 && e[j - 1] > v; --j) e[j] = e[j - 1];
        e[j] = v;
      }
      Daughter& dt = daughter_of(e, b + 1);
      // Its bounds read the clock as they go (a walk or a flow may take long).
      if (budget_.stopped() && stopped()) return false;
      const double lo = dt.settle_below - w, hi = dt.drop_from - w;
      std::size_t settled = 0;
      if (lo >= longest) {
        settled = lens.size();
      } else if (lo >= shortest) {
        settled = static_cast<std::size_t>(std::upper_bound(lens.begin(), lens.end(), lo) - lens.begin());
      }
      // The orderings are counted only for an arc that adds or hands on.
      double times = 0;
      if (settled > 0) {
        times = split.multiplicity();
        if (one_span) {
          double exp_w = fact_[static_cast<std::size_t>(n)];
          for (std::int32_t x : d) exp_w *= inv_fact_[static_cast<std::size_t>(x)];
          mass.ensure(settled);
          p_value_ += times * (mass.running(settled - 1) * (exp_w * dt.exp_rest) * exp_top);
        } else {
          p_value_ += times * mass.below(settled, dt.rest + w);
        }
      }
      if (settled == lens.size() || hi <= shortest) continue;
      std::size_t open_end =
          hi > longest ? lens.size()
                       : static_cast<std::size_t>(std::lower_bound(lens.begin(), lens.end(), hi) - lens.begin());
      if (open_end <= settled) continue;
      if (!dt.drop_exact && lens[open_end - 1] >= dt.drop_sure - w) {
        // Some path may be one the exact shortest path drops.
        exact_drop(dt, b + 1);
        const double exact_hi = dt.drop_from - w;
        open_end = static_cast<std::size_t>(std::lower_bound(lens.begin(), lens.begin() + static_cast<std::ptrdiff_t>(open_end), exact_hi) - lens.begin());
        if (open_end <= settled) continue;
      }
      if (times == 0) times = split.multiplicity();
      add_run(dt, pb + settled, pb + open_end, w, times);
      // The last stage's runs are settled in batches, which bounds their
      // store; the larger the batch, the more of its paths merge.
      if (last_ && ++last_runs_ == run_batch_) {
        last_runs_ = 0;
        if (!settle_last_stage(false)) return false;
      }
    } while (split.next());
    if (over_memory()) return false;
  }
  if (last_) return settle_last_stage(true);
  return finish_stage();
}

Outcome FastNetwork::run() {
  build_radix();
  stage_shift_.assign(c_ + 1, 0);
  if (zero_ > 0) set_up_stages();
  products_ = P_.total <= kProductTotal;
  if (products_) {
    for (std::size_t k = 0; k < L_.size(); ++k) {
      // ln k! (the entry itself but in the deviance form).
      const double log_fact = L_[k] + (static_cast<double>(k) * slope_ - zero_);
      fact_.push_back(std::exp(log_fact));
      inv_fact_.push_back(std::exp(-log_fact));
    }
  }
  if (c_ == 2) {
    last_stage_only();
    return outcome_;
  }
  const std::size_t K = r_ + c_ + 1;
  path_ints_.assign(std::max(5 * K + 2 * K * c_, 7 * c_ + 800), 0);
  path_reals_.assign(std::max(c_ + 401, K), 0);
  scratch_ = PathScratch{path_ints_, path_reals_, static_cast<std::int32_t>(c_), static_cast<std::int32_t>(K)};
  if (r_ == 2 && TwoRowWalk::cost(P_.cols, P_.rows[0]) <= kWalkWorkLimit) {
    walk_bytes_ = (c_ + 1) * (static_cast<std::uint64_t>(P_.rows[0]) + 1) * 16;
    if (over_memory()) return outcome_;
    walk_.emplace(P_.cols, P_.rows[0], L_, &budget_);
    if (stopped(TwoRowWalk::cost(P_.cols, P_.rows[0]) / 64)) return outcome_;
  }
  // The root: the row totals, one path of length 0.
  current_.keys.push_back(encode(P_.rows));
  current_.len.push_back(0);
  current_.freq.push_back(1);
  current_.begin.push_back(1);
  for (std::size_t b = 0; b + 2 < c_; ++b) {
    if (current_.nodes() == 0) break;
    if (!place_column(b)) return outcome_;
  }
  return outcome_;
}

}  // namespace

Outcome fast_network(const Problem& problem, frame::Budget& budget) {
  return fast_network(problem, budget, 0, 0);
}

Outcome fast_network(const Problem& problem, frame::Budget& budget, std::size_t run_batch,
                     std::size_t window_entries) {
  FastNetwork network(problem, budget, run_batch, window_entries);
  return network.run();
}

}  // namespace tarvik::fexact
