#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fisher_exact/path_bounds.hpp"
#include "fisher_exact/sort_ints.hpp"
#include "fisher_exact/stores.hpp"

namespace tarvik::fexact {

namespace {

constexpr double kNoBest = 1e100;

// The distinct states of one row, in the order they were first reached, each
// with the smallest value found for it. A state is kept as its sorted column
// totals and found through an open-addressing index on them, so neither the
// number of states nor the size of the totals limits it.
class StateSet {
 public:
  explicit StateSet(std::size_t width) : width_(width), index_(kInitialSlots, 0) {}

  bool empty() const { return values_.empty(); }
  std::span<const std::int32_t> back_totals() const {
    return {totals_.data() + totals_.size() - width_, width_};
  }
  double back_value() const { return values_.back(); }
  void pop_back() {
    totals_.resize(totals_.size() - width_);
    values_.pop_back();
    if (values_.empty()) std::fill(index_.begin(), index_.end(), 0);
  }

  // Adds the state, or lowers its value to `value` if that is smaller.
  void add(std::span<const std::int32_t> state, double value) {
    const std::size_t mask = index_.size() - 1;
    for (std::size_t at = slot_of(state, mask);; at = (at + 1) & mask) {
      const std::uint32_t held = index_[at];
      if (held == 0) {
        totals_.insert(totals_.end(), state.begin(), state.end());
        values_.push_back(value);
        index_[at] = static_cast<std::uint32_t>(values_.size());
        if (2 * values_.size() > index_.size()) grow();
        return;
      }
      if (std::equal(state.begin(), state.end(), totals_.begin() + static_cast<std::ptrdiff_t>((held - 1) * width_))) {
        values_[held - 1] = std::min(values_[held - 1], value);
        return;
      }
    }
  }

 private:
  static constexpr std::size_t kInitialSlots = 512;

  static std::size_t slot_of(std::span<const std::int32_t> state, std::size_t mask) {
    std::uint64_t h = 0;
    for (std::int32_t t : state) h = (h + static_cast<std::uint32_t>(t)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 32) & mask;
  }
  void grow() {
    index_.assign(2 * index_.size(), 0);
    const std::size_t mask = index_.size() - 1;
    for (std::size_t i = 0; i < values_.size(); ++i) {
      std::size_t at = slot_of({totals_.data() + i * width_, width_}, mask);
      while (index_[at] != 0) at = (at + 1) & mask;
      index_[at] = static_cast<std::uint32_t>(i + 1);
    }
  }

  std::size_t width_;
  std::vector<std::int32_t> totals_;  // width_ per state
  std::vector<double> values_;
  std::vector<std::uint32_t> index_;  // position + 1 in values_, 0 for a free slot
};

double sum_log_fact(std::span<const std::int32_t> totals, std::span<const double> log_fact) {
  double s = 0;
  for (std::int32_t t : totals) s += log_fact[static_cast<std::size_t>(t)];
  return s;
}

// The search over rows of one call: rows u (the longer list) are split one
// after the other over the columns, each distinct remainder of the column
// totals (a state) kept once with its smallest value. The states of a row are
// held as they come, so the search never runs out of room for them.
class LongestPath {
 public:
  LongestPath(std::span<const std::int32_t> u, std::span<const std::int32_t> v, std::int32_t total,
              std::span<const double> log_fact, const PathScratch& scratch)
      : L_(log_fact), p_(u.size()), q_(v.size()), total_left_(total), halves_{StateSet(q_), StateSet(q_)} {
    const auto w = static_cast<std::size_t>(scratch.width);
    u_ = scratch.ints.subspan(0, w);
    v_ = scratch.ints.subspan(w, w);
    new_state_ = scratch.ints.subspan(2 * w, w);
    x_ = scratch.ints.subspan(3 * w, w);
    upper_ = scratch.ints.subspan(4 * w, w);
    rest_ = scratch.ints.subspan(5 * w, w);
    open_ = scratch.ints.subspan(6 * w, w);
    sums_ = scratch.reals.subspan(0, w + 1);
    std::copy(u.begin(), u.end(), u_.begin());
    std::copy(v.begin(), v.end(), v_.begin());
    rows_left_ = static_cast<std::int32_t>(p_);
  }

  // Minus the smallest sum.
  double run() {
    double state_value = 0;  // the starting totals
    bool expand = true;
    for (;;) {
      if (expand) expand_state(state_value);
      expand = false;
      // The last state reached is taken first.
      while (!read_->empty()) {
        const std::span<const std::int32_t> state = read_->back_totals();
        std::copy(state.begin(), state.end(), v_.begin());
        state_value = read_->back_value();
        read_->pop_back();
        if (settled_in_closed_form(state_value)) continue;
        expand = true;
        break;
      }
      if (expand) continue;
      if (rows_left_ > 2 && !write_->empty()) {
        std::swap(read_, write_);
        total_left_ -= u_[h_];
        ++h_;
        --rows_left_;
        continue;
      }
      return -best_;
    }
  }

 private:
  double L(std::int64_t k) const { return L_[static_cast<std::size_t>(k)]; }

  // A state whose even spread fits is done at once: best takes its value.
  bool settled_in_closed_form(double value) {
    const std::span<const std::int32_t> rows(u_.data() + h_, static_cast<std::size_t>(rows_left_));
    const std::span<const std::int32_t> cols(v_.data(), q_);
    const std::span<std::int32_t> work(x_.data(), 3 * u_.size());
    const auto q = static_cast<std::int32_t>(q_);
    double val = value;
    // The row at position rows_left_ of the whole list, as the test has it.
    const bool fits =
        (u_[static_cast<std::size_t>(rows_left_ - 1)] <= u_[h_] + q &&
         optimal_bound(rows, cols, val, L_, work)) ||
        (cols[q_ - 1] <= cols[0] + rows_left_ && optimal_bound(cols, rows, val, L_, work));
    if (fits) best_ = std::min(best_, val);
    return fits;
  }

  // The window of column col's count in a split of row h (from rest_[col]),
  // narrowed to the counts a table can hold: 0..min(rest, v). Without that the
  // window can reach past the row or the column and index ln k! below 0.
  // False when no count is left.
  bool set_window(std::size_t col) {
    const auto q = static_cast<std::int64_t>(q_);
    const std::int64_t pp = rows_left_;
    const auto j = static_cast<std::int64_t>(col + 1);  // 1-based column
    const std::int64_t rest = rest_[col], v = v_[col], open = open_[col];
    const std::int64_t lo = static_cast<std::int64_t>(
        (rest + 1.0) * static_cast<double>(v + 1) / static_cast<double>(open + (pp - 1) * (q - j) + 1) -
        kTolerance);
    std::int64_t upper;
    if (col == 0) {
      upper = static_cast<std::int64_t>(static_cast<double>(q - 1 + rest) * static_cast<double>(v + pp - 1) /
                                        static_cast<double>(open + pp - 1 + q - 1));
      if (upper < lo) return false;
    } else {
      const std::int64_t cnt = static_cast<std::int64_t>(
          static_cast<double>(q - j + rest) * static_cast<double>(v + pp - 1) /
              static_cast<double>(open + pp - 1 + q - j) -
          static_cast<double>(lo) + 1);
      upper = lo + std::max<std::int64_t>(cnt, 1) - 1;  // lo is taken in any case
    }
    const std::int64_t first = std::max<std::int64_t>(lo, 0);
    upper = std::min({upper, rest, v});
    if (first > upper) return false;
    x_[col] = static_cast<std::int32_t>(first);
    upper_[col] = static_cast<std::int32_t>(upper);
    return true;
  }

  // Every split of row h over the columns, from the open column totals v_,
  // depth first with the first column outermost.
  void expand_state(double state_value) {
    const std::int64_t t = u_[h_];
    open_[0] = static_cast<std::int32_t>(total_left_);
    for (std::size_t j = 1; j < q_; ++j) open_[j] = open_[j - 1] - v_[j - 1];
    rest_[0] = static_cast<std::int32_t>(t);
    sums_[0] = 0;
    if (!set_window(0)) return;
    std::size_t j = 0;  // the column whose count was just set
    for (;;) {
      sums_[j + 1] = sums_[j] + L(x_[j]);
      rest_[j + 1] = rest_[j] - x_[j];
      if (j + 2 < q_) {
        if (set_window(j + 1)) {
          ++j;
          continue;
        }
      } else {
        const std::int32_t last = rest_[q_ - 1];
        if (last >= 0 && last <= v_[q_ - 1]) {
          x_[q_ - 1] = last;
          sums_[q_] = sums_[q_ - 1] + L(last);
          take_split(state_value + sums_[q_], t);
        }
      }
      while (x_[j] >= upper_[j]) {
        if (j == 0) return;
        --j;
      }
      ++x_[j];
    }
  }

  // One complete split of row h: the last rows are finished in closed form,
  // otherwise the remaining column totals become a state of the next row.
  void take_split(double value, std::int64_t t) {
    if (rows_left_ == 2) {
      double s = 0;
      for (std::size_t j = 0; j < q_; ++j) s += L(std::int64_t{v_[j]} - x_[j]);
      best_ = std::min(best_, value + s);
      return;
    }
    if (rows_left_ == 3 && q_ == 2) {
      const std::int64_t w1 = std::int64_t{v_[0]} - x_[0], w2 = std::int64_t{v_[1]} - x_[1];
      const std::int64_t next = u_[h_ + 1];
      const std::int64_t x = (next + 1) * (w1 + 1) / (total_left_ - t + 2);
      const std::int64_t y = next - x;
      best_ = std::min(best_, value + (L(x) + L(y) + L(w1 - x) + L(w2 - y)));
      return;
    }
    for (std::size_t j = 0; j < q_; ++j) new_state_[j] = std::max(v_[j] - x_[j], 0);
    if (q_ == 2) {
      if (new_state_[0] > new_state_[1]) std::swap(new_state_[0], new_state_[1]);
    } else {
      sort_ints(new_state_.subspan(0, q_));
    }
    write_->add(new_state_.first(q_), value);
  }

  std::span<const double> L_;
  std::size_t p_, q_;
  std::int64_t total_left_;
  std::span<std::int32_t> u_, v_, new_state_, x_, upper_, rest_, open_;
  std::span<double> sums_;
  std::size_t h_ = 0;
  std::int32_t rows_left_ = 0;
  StateSet halves_[2];
  StateSet* write_ = &halves_[0];
  StateSet* read_ = &halves_[1];
  double best_ = kNoBest;
};

}  // namespace

double f3xact(std::span<const std::int32_t> rows, std::span<const std::int32_t> cols,
              std::int32_t total, std::span<const double> log_fact, const PathScratch& scratch) {
  const std::size_t m = rows.size(), n = cols.size();
  if (m <= 1) return m == 0 ? 0.0 : -sum_log_fact(cols, log_fact);
  if (n <= 1) return n == 0 ? 0.0 : -sum_log_fact(rows, log_fact);
  if (m * n == 4) {
    const std::int64_t x = (std::int64_t{rows[0]} + 1) * (std::int64_t{cols[0]} + 1) / (std::int64_t{total} + 2);
    const std::int64_t y = rows[0] - x;
    auto L = [&](std::int64_t k) { return log_fact[static_cast<std::size_t>(k)]; };
    return -(L(x) + L(y) + L(cols[0] - x) + L(cols[1] - y));
  }
  const std::span<std::int32_t> work =
      scratch.ints.subspan(3 * static_cast<std::size_t>(scratch.width), 3 * static_cast<std::size_t>(scratch.width));
  double value = 0;
  if (rows[m - 1] <= rows[0] + static_cast<std::int32_t>(n) && optimal_bound(rows, cols, value, log_fact, work)) {
    return -value;
  }
  if (cols[n - 1] <= cols[0] + static_cast<std::int32_t>(m) && optimal_bound(cols, rows, value, log_fact, work)) {
    return -value;
  }
  LongestPath search = m >= n ? LongestPath(rows, cols, total, log_fact, scratch)
                              : LongestPath(cols, rows, total, log_fact, scratch);
  return search.run();
}

}  // namespace tarvik::fexact
