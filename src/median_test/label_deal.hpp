// A Monte Carlo draw of the median test from the counts alone: the c
// observations counted above the median dealt at random to the N slots of
// the groups, every choice of c slots equally likely, as a permutation of the
// data would deal them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frame/budget.hpp"
#include "kernel/generators.hpp"

namespace tarvik::median_test {

// Group after group, the group's count given what is left is hypergeometric:
// a small group takes its slots one by one (each one of those left with
// probability left / slots), a larger one draws its count by inversion from
// the mode outward, in about its standard deviation's steps. A draw is true
// when the table's chi-square reaches `observed` (within the tolerance).
// It counts its steps on the budget and gives up, returning false, once the
// budget stops. Draws from MT19937-64.
class LabelDeal {
 public:
  // Groups of at least this size draw their count by inversion.
  static constexpr std::int64_t kInversionFrom = 16;

  LabelDeal(std::span<const std::int32_t> sizes, std::int64_t above, double observed,
            std::int64_t inversion_from = kInversionFrom);

  bool operator()(kernel::Generators& generators, frame::Budget& budget);

 private:
  std::span<const std::int32_t> sizes_;
  std::int64_t above_ = 0, total_ = 0, inversion_from_ = kInversionFrom;
  double threshold_ = 0;
  std::vector<std::int64_t> counts_;
};

// The successes among n draws without replacement from `slots` of which
// `left` are successes (0 < n < slots), by inversion from the mode; counts
// its steps on the budget (the count is then of no use once it stopped).
std::int64_t hypergeometric_draw(kernel::Mt19937_64& mt, std::int64_t n, std::int64_t left,
                                 std::int64_t slots, frame::Budget& budget);

}  // namespace tarvik::median_test
