/*
 * Draws random permutations, multinomial vectors and binomial counts, and evaluates a multinomial
 * probability. A permutation comes from giving each position a uniform key, radix-sorting the keys
 * and writing down each position's rank, in chunks between which a callback can stop the work. The
 * other draws count successes trial by trial, one deviate each. The number and order of deviates
 * decide where the generator stands afterwards, so changing either changes later results.
 */
#include "kernel/sampling.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "kernel/log_gamma.hpp"
#include "kernel/ranking.hpp"

namespace tarvik::kernel {

namespace {

// Runs body(begin, end) over [0, n) in chunks, telling s.steps of each; false
// when it asked to stop. Without it, in one piece.
template <class Body>
bool in_chunks(PermutationScratch& s, std::size_t n, Body&& body) {
  if (!s.steps) {
    body(std::size_t{0}, n);
    return true;
  }
  for (std::size_t begin = 0; begin < n; begin += PermutationScratch::kStepChunk) {
    const std::size_t end = std::min(n, begin + PermutationScratch::kStepChunk);
    body(begin, end);
    // Asked after the last chunk as well, so a stop can be reported when every item is already
    // done; the callers then give up all the same.
    if (s.steps(s.steps_data, end - begin)) return false;
  }
  return true;
}

// Orders the draws by a stable radix sort on their bit patterns: uniform
// deviates are non-negative, so the patterns sort as the values do, and equal
// draws keep their index order as in every other ranking of the library.
bool order_draws(PermutationScratch& s) {
  const std::size_t n = s.keys.size();
  constexpr int kDigits = 8;
  std::uint32_t counts[kDigits][256] = {};
  const bool counted = in_chunks(s, n, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint64_t key = s.keys[i];
      // One pass fills all eight histograms, and they stay valid because reordering the keys does
      // not change how often a byte value occurs.
      for (int d = 0; d < kDigits; ++d) ++counts[d][(key >> (8 * d)) & 0xFFU];
    }
  });
  if (!counted) return false;
  s.order.resize(n);
  for (std::size_t i = 0; i < n; ++i) s.order[i] = static_cast<std::uint32_t>(i);
  s.keys_swap.resize(n);
  s.order_swap.resize(n);
  for (int d = 0; d < kDigits; ++d) {
    const int shift = 8 * d;
    // Reading keys[0] needs at least one key, which random_permutation ensures by returning early
    // for n = 0. If that key's digit accounts for all n, the pass would move nothing.
    if (counts[d][(s.keys[0] >> shift) & 0xFFU] == n) continue;  // one digit value throughout
    std::uint32_t start[256];
    std::uint32_t sum = 0;
    for (int b = 0; b < 256; ++b) {
      // start[b] is the first slot for digit b. Digits 2, 0, 2 give start[0] = 0 and start[2] = 1,
      // so the items go to slots 1, 0, 2. Equal digits keep their order, which sorting from the
      // lowest byte up depends on.
      start[b] = sum;
      sum += counts[d][b];
    }
    const bool passed = in_chunks(s, n, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        const std::uint32_t to = start[(s.keys[i] >> shift) & 0xFFU]++;
        s.keys_swap[to] = s.keys[i];
        s.order_swap[to] = s.order[i];
      }
    });
    if (!passed) return false;
    // Swapping after each pass leaves the result in keys and order however many passes were
    // skipped.
    s.keys.swap(s.keys_swap);
    s.order.swap(s.order_swap);
  }
  return true;
}

}  // namespace

// On false, out may be partly written and the generator has already moved on by the deviates
// drawn.
bool random_permutation(Generators& g, std::int32_t keep, std::span<std::int32_t> out,
                        PermutationScratch& scratch) {
  const std::size_t n = out.size();
  if (n == 0) return true;
  UniformSource uniform(g);
  scratch.keys.resize(n);
  const bool drawn = in_chunks(scratch, n, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      scratch.keys[i] = std::bit_cast<std::uint64_t>(uniform());
    }
  });
  if (!drawn || !order_draws(scratch)) return false;
  const bool placed = in_chunks(scratch, n, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) out[scratch.order[k]] = static_cast<std::int32_t>(k);
  });
  if (!placed) return false;
  // A negative keep leaves the whole permutation. Ranks {2, 0, 1} with keep = 2 become {2, 0, 0};
  // the number of deviates does not depend on keep.
  if (keep >= 0 && static_cast<std::size_t>(keep) < n) {
    std::fill(out.begin() + keep, out.end(), 0);
  }
  return true;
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
    // A category with no weight, or reached with no trials left, uses no deviates, and the weight
    // test also keeps an exhausted remainder out of the division.
    if (w[i] > 0 && left > 0) {
      // q is this weight's share of the weight not yet handled, which makes the count binomial
      // among the trials left. Weights {1, 1, 2} give q = 1/4, 1/3 and 1.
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
    // Each p[i] must be positive even where x[i] is 0, since log(0) * 0 is NaN. Summing logarithms
    // and taking exp once at the end keeps large factorials from overflowing.
    sum = sum + (std::log(p[i]) * x[i] - log_gamma(x[i] + 1));
  }
  return std::exp(log_gamma(total + 1) + sum);
}

void binomial_draws(Generators& g, std::int32_t trials, double prob, std::span<double> out) {
  UniformSource uniform(g);
  for (double& o : out) {
    std::int32_t s = 0;
    for (std::int32_t t = 0; t < trials; ++t) {
      // The comparison is strict and deviates start at 0, so prob = 0 counts nothing. Each entry
      // uses one deviate per trial whatever prob is.
      if (prob > uniform()) ++s;
    }
    o = s;
  }
}

}  // namespace tarvik::kernel
