#include "fisher_exact/workspace.hpp"

#include <algorithm>
#include <cstddef>

namespace tarvik::fexact {

namespace {

// Hands out consecutive arrays of the block; once one does not fit, nothing
// more is carved.
class Carver {
 public:
  Carver(void* block, std::int64_t units) : block_(static_cast<std::byte*>(block)), units_(units) {}

  template <class T>
  std::span<T> take(std::int64_t count) {
    static_assert(sizeof(T) == 4 || sizeof(T) == 8);
    if (exhausted_) return {};
    if constexpr (sizeof(T) == 8) next_ += next_ % 2;
    const std::int64_t end = next_ + count * static_cast<std::int64_t>(sizeof(T) / 4);
    if (count < 0 || end > units_) {
      exhausted_ = true;
      return {};
    }
    const std::int64_t at = next_;
    next_ = end;
    if (block_ == nullptr) return {};  // sizes only
    return {reinterpret_cast<T*>(block_ + at * 4), static_cast<std::size_t>(count)};
  }

  bool exhausted() const { return exhausted_; }
  std::int64_t next() const { return next_; }

 private:
  std::byte* block_;
  std::int64_t units_;
  std::int64_t next_ = 0;
  bool exhausted_ = false;
};

}  // namespace

bool partition(void* block, std::int64_t units, std::int32_t nrow, std::int32_t ncol,
               std::int64_t total, std::int32_t multiplier, Workspace& ws) {
  const std::int64_t r = std::min(nrow, ncol), c = std::max(nrow, ncol);
  const std::int64_t k = std::int64_t{nrow} + ncol + 1;
  Carver carve(block, units);
  ws.rows = static_cast<std::int32_t>(r);
  ws.columns = static_cast<std::int32_t>(c);
  ws.levels = static_cast<std::int32_t>(k);
  ws.log_fact = carve.take<double>(total + 1);
  ws.col_totals = carve.take<std::int32_t>(c);
  ws.row_totals = carve.take<std::int32_t>(c);
  ws.key_radix = carve.take<std::int32_t>(c);
  ws.daughter = carve.take<std::int32_t>(r);
  ws.remaining = carve.take<std::int32_t>(r);
  ws.int_scratch = carve.take<std::int32_t>(std::max(5 * k + 2 * k * c, 7 * c + 800));
  ws.real_scratch = carve.take<double>(std::max(c + 401, k));
  if (carve.exhausted()) return false;

  // Every LDKEY takes 18 units of key-indexed arrays and 10 x multiplier units
  // of past paths; one LDKEY's worth is left as slack.
  const std::int64_t per_key = 10 * std::int64_t{multiplier} + 18;
  const std::int64_t ldkey = (units - carve.next()) / per_key - 1;
  // No room for the stores: the network would divide by LDKEY.
  if (ldkey <= 0) return false;
  const std::int64_t ldstp = multiplier * ldkey;
  ws.ldkey = static_cast<std::int32_t>(ldkey);
  ws.ldstp = static_cast<std::int32_t>(ldstp);
  ws.node_keys = carve.take<std::int32_t>(2 * ldkey);
  ws.node_chain = carve.take<std::int32_t>(2 * ldkey);
  ws.past_len = carve.take<double>(2 * ldstp);
  const std::span<std::int32_t> past_ints = carve.take<std::int32_t>(6 * ldstp);
  ws.bound_long = carve.take<double>(2 * ldkey);
  ws.bound_short = carve.take<double>(2 * ldkey);
  ws.bound_chi = carve.take<double>(2 * ldkey);
  ws.bound_keys = carve.take<std::int32_t>(2 * ldkey);
  if (carve.exhausted()) return false;
  if (block == nullptr) return true;
  const auto stp = static_cast<std::size_t>(ldstp);
  // 2 x LDSTP units at an even unit (past_len ends on one): LDSTP doubles.
  ws.past_freq[0] = {reinterpret_cast<double*>(past_ints.data()), stp};
  ws.past_freq[1] = {};
  ws.past_next = past_ints.subspan(2 * stp, 2 * stp);
  ws.past_lower = past_ints.subspan(4 * stp, stp);
  ws.past_higher = past_ints.subspan(5 * stp, stp);
  return true;
}

}  // namespace tarvik::fexact
