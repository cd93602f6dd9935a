// The exact goodness-of-fit p-value by definition, for checking the searches
// against: every count vector of the observed total enumerated.
#pragma once

#include <functional>
#include <numeric>
#include <vector>

#include "goodness_of_fit/chisq_statistic.hpp"
#include "kernel/sampling.hpp"
#include "kernel/tolerance.hpp"

namespace tarvik::testing {

// Every count vector of total n over k categories, visited in turn.
inline void each_vector(std::size_t k, int n,
                        const std::function<void(const std::vector<double>&)>& visit) {
  std::vector<double> v(k, 0);
  std::function<void(std::size_t, int)> fill = [&](std::size_t i, int left) {
    if (i + 1 == k) {
      v[i] = left;
      visit(v);
      return;
    }
    for (int m = 0; m <= left; ++m) {
      v[i] = m;
      fill(i + 1, left - m);
    }
  };
  fill(0, n);
}

// The probability of every vector whose statistic reaches the observed one,
// less the tolerance.
inline double brute_force_p(const std::vector<double>& observed, const std::vector<double>& p) {
  const double reach = gof::chisq_statistic(observed, p) - kernel::statistic_tolerance();
  const int n = static_cast<int>(std::accumulate(observed.begin(), observed.end(), 0.0));
  double sum = 0;
  each_vector(observed.size(), n, [&](const std::vector<double>& v) {
    if (gof::chisq_statistic(v, p) >= reach) sum += kernel::multinomial_probability(v, p);
  });
  return sum;
}

}  // namespace tarvik::testing
