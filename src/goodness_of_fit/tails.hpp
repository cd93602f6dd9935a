// Tails of proportions, p_i + ... + p_k-1 for every i, summed from the end
// with the rounding of each addition carried, so that the share p_i / tail_i
// of each category (the success probability of the binomial that places its
// trials among the rest) stays right to an ulp or two however many
// categories there are.
#pragma once

#include <span>
#include <vector>

namespace tarvik::gof {

// k + 1 tails, the last 0.
inline std::vector<double> accurate_tails(std::span<const double> p) {
  std::vector<double> tails(p.size() + 1, 0.0);
  double sum = 0, carried = 0;
  for (std::size_t i = p.size(); i-- > 0;) {
    const double next = sum + p[i];
    const double part = next - sum;
    carried += (sum - (next - part)) + (p[i] - part);
    sum = next;
    tails[i] = sum + carried;
  }
  return tails;
}

}  // namespace tarvik::gof
