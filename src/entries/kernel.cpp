// Entries that expose the numerical kernel. None reports a status; a size
// below 1 writes nothing.
#include <cstdint>
#include <span>
#include <vector>

#include "frame/call.hpp"
#include "frame/counts.hpp"
#include "frame/state.hpp"
#include "kernel/log_gamma.hpp"
#include "kernel/sampling.hpp"
#include "tarvik.h"

using namespace tarvik;

// The selector is stored unchecked in the library's state and stays there for later calls.
int randtype(const double* choice) {
  frame::state().generators.choice = frame::read_count(choice);
  return 0;
}

int _lngamma(const double* x, double* result) {
  *result = *x < 0 ? 0.0 : kernel::log_gamma(*x);
  return 0;
}

// Uses ln(x!) = ln gamma(x + 1): x = 4 gives log_gamma(5) = ln 24, about 3.178. Unlike in
// _lngamma, a negative x is passed on.
int lnfactt(const double* x, double* result) {
  *result = kernel::log_gamma(*x + 1);
  return 0;
}

int testfn1(const double* n, const double* keep, double* out) {
  return frame::guarded([&] {
    const std::int32_t size = frame::read_count(n);
    const std::int32_t kept = frame::read_count(keep);
    if (size <= 0 || kept <= 0) return;
    std::vector<std::int32_t> permutation(static_cast<std::size_t>(size));
    kernel::random_permutation(frame::state().generators, kept, permutation);
    // keep may exceed the size, and the permutation has only size entries: size 4 with keep 10
    // writes 4 values.
    const std::int32_t written = kept < size ? kept : size;
    for (std::int32_t i = 0; i < written; ++i) out[i] = permutation[static_cast<std::size_t>(i)];
  });
}

int _binomial_rnd(const double* trials, const double* prob, const double* count, double* out) {
  const std::int32_t deviates = frame::read_count(count);
  if (deviates <= 0) return 0;
  // Draws from the library's shared generators without seeding them, so the deviates depend on the
  // calls made before. trials and prob are passed on unchecked.
  kernel::binomial_draws(frame::state().generators, frame::read_count(trials), *prob,
                         std::span(out, static_cast<std::size_t>(deviates)));
  return 0;
}

int _mvn_rnd(const double* trials, const double* weights, const double* k, double* out) {
  const std::int32_t categories = frame::read_count(k);
  if (categories <= 0) return 0;
  const auto size = static_cast<std::size_t>(categories);
  kernel::multinomial_draw(frame::state().generators, frame::read_count(trials),
                           std::span(weights, size), std::span(out, size));
  return 0;
}

int _mnv_pdf(const double* x, const double* p, const double* k, double* out) {
  const std::int32_t categories = frame::read_count(k);
  // Only a negative count stops here; 0 goes on with empty spans and still writes *out.
  if (categories < 0) return 0;
  const auto size = static_cast<std::size_t>(categories);
  *out = kernel::multinomial_probability(std::span(x, size), std::span(p, size));
  return 0;
}
