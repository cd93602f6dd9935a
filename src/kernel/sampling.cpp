#include "kernel/sampling.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/log_gamma.hpp"
#include "kernel/ranking.hpp"

namespace tarvik::kernel {

void random_permutation(Generators& g, std::int32_t keep, std::span<std::int32_t> out,
                        PermutationScratch& scratch) {
  const std::size_t n = out.size();
  UniformSource uniform(g);
  scratch.draws.resize(n);
  for (double& u : scratch.draws) u = uniform();
  sorted_order(scratch.draws, scratch.order);
  for (std::size_t k = 0; k < n; ++k) out[scratch.order[k]] = static_cast<std::int32_t>(k);
  if (keep >= 0 && static_cast<std::size_t>(keep) < n) {
    std::fill(out.begin() + keep, out.end(), 0);
  }
}

void random_permutation(Generators& g, std::int32_t keep, std::span<std::int32_t> out) {
  PermutationScratch scratch;
  random_permutation(g, keep, out, scratch);
}

void multinomial_draw(Generators& g, std::int32_t n, std::span<const double> w,
                      std::span<double> out) {
  if (w.empty()) return;
  UniformSource uniform(g);
  double total = 0;
  for (double weight : w) total += weight;
  std::int64_t used = 0;
  double done = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    out[i] = 0;
    const std::int64_t left = static_cast<std::int64_t>(n) - used;
    if (w[i] > 0 && left > 0) {
      const double q = w[i] / (total - done);
      std::int64_t count = 0;
      for (std::int64_t t = 0; t < left; ++t) {
        if (q > uniform()) ++count;
      }
      out[i] = static_cast<double>(count);
    }
    used += static_cast<std::int64_t>(out[i]);
    done += w[i];
  }
}

double multinomial_probability(std::span<const double> x, std::span<const double> p) {
  double total = 0;
  double sum = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    total = total + x[i];
    sum = sum + (std::log(p[i]) * x[i] - log_gamma(x[i] + 1));
  }
  return std::exp(log_gamma(total + 1) + sum);
}

void binomial_draws(Generators& g, std::int32_t trials, double prob, std::span<double> out) {
  UniformSource uniform(g);
  for (double& o : out) {
    std::int32_t s = 0;
    for (std::int32_t t = 0; t < trials; ++t) {
      if (prob > uniform()) ++s;
    }
    o = s;
  }
}

}  // namespace tarvik::kernel
