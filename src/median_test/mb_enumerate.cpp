#include <algorithm>

#include "median_test/mb_exact.hpp"

namespace tarvik::median_test {

MedianOutcome mb_enumerate(const GroupTerms& terms, frame::Budget& budget) {
  MedianOutcome outcome;
  const std::size_t k = terms.groups();
  const std::int64_t c = terms.above;
  auto stopped = [&] {
    outcome.ending = budget.ending();
    return outcome;
  };

  if (budget.check()) return stopped();  // the root
  if (k == 0) {  // the empty vector is the only one, and reaches itself
    outcome.weight = 1;
    return outcome;
  }

  // The stack: the count chosen at each depth, its upper end, and the running
  // count sum, statistic sum and weight product of the groups before it
  // (formed in group order, as a whole vector's would be).
  std::vector<std::int64_t> value(k), high(k), count_sum(k + 1, 0);
  std::vector<double> term_sum(k + 1, 0.0), product(k + 1, 1.0);
  auto enter = [&](std::size_t d) {
    value[d] = std::max<std::int64_t>(0, c - count_sum[d] - terms.rest[d + 1]);
    high[d] = std::min(terms.largest[d], c - count_sum[d]);
    return value[d] <= high[d];
  };

  std::size_t d = 0;
  if (!enter(0)) return outcome;
  for (;;) {
    if (budget.check()) return stopped();  // the node with value[d] at depth d
    const std::size_t at = terms.at(d, value[d]);
    count_sum[d + 1] = count_sum[d] + value[d];
    term_sum[d + 1] = term_sum[d] + terms.term[at];
    product[d + 1] = product[d] * terms.weight[at];
    if (d + 1 == k) {
      if (terms.statistic(term_sum[k]) >= terms.threshold) outcome.weight += product[k];
    } else if (enter(d + 1)) {
      ++d;
      continue;
    }
    while (++value[d] > high[d]) {
      if (d == 0) return outcome;
      --d;
    }
  }
}

}  // namespace tarvik::median_test
