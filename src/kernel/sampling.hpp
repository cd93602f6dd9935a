// Random permutations, multinomial and binomial draws, and the multinomial
// probability. Every drawing routine reads the generator selector once at its
// start and consumes deviates in a fixed order, which fixes the sample that a
// seed produces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kernel/generators.hpp"

namespace tarvik::kernel {

// Scratch reused across the draws of one Monte Carlo run.
struct PermutationScratch {
  std::vector<std::uint64_t> keys, keys_swap;
  std::vector<std::uint32_t> order, order_swap;

  // When set, told of the elements handled at least every kStepChunk of
  // them, so that a caller's clock is read within a long permutation; true
  // abandons the permutation, whose output is then unspecified.
  static constexpr std::size_t kStepChunk = std::size_t{1} << 16;
  bool (*steps)(void* data, std::uint64_t count) = nullptr;
  void* steps_data = nullptr;
};

// out (n entries) = a uniformly random permutation of 0..n-1: out[i] is the
// rank of the i-th of n uniform draws. When keep < n, out[keep..n-1] = 0.
// False when scratch.steps abandoned it.
bool random_permutation(Generators& g, std::int32_t keep, std::span<std::int32_t> out,
                        PermutationScratch& scratch);
void random_permutation(Generators& g, std::int32_t keep, std::span<std::int32_t> out);

// out (k entries) = a multinomial vector of n trials over weights w (need not
// sum to 1), drawn category after category by conditional binomials made of
// single trials. A category of weight 0 or below gets 0 and consumes nothing.
void multinomial_draw(Generators& g, std::int32_t n, std::span<const double> w,
                      std::span<double> out);

// n! / (x_1! ... x_k!) p_1^x_1 ... p_k^x_k with n = x_1 + ... + x_k.
double multinomial_probability(std::span<const double> x, std::span<const double> p);

// out[i] = successes in `trials` Bernoulli trials of probability prob.
void binomial_draws(Generators& g, std::int32_t trials, double prob, std::span<double> out);

}  // namespace tarvik::kernel
