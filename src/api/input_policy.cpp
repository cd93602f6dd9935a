/*
 * Checks the arrays, sizes, counts and proportions a caller hands to a native test, and turns the
 * first fault found into a refusal on the call. A check that fails records status and message
 * through the call and returns false, so callers chain checks with || and return the status at
 * once. Results go to an output argument only after the checks on them pass, except in
 * proportions, which fills its vector with equal shares at the start. Vector and table counts
 * share one routine, and the group total is built from the overflow-checked addition.
 */
#include "api/input_policy.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace tarvik::api::policy {
namespace {

constexpr double kProportionTolerance = 1e-9;

// "x[2]" or "table[1][0]".
std::string element(const char* name, std::size_t index, std::size_t columns) {
  // snprintf cuts a longer text to fit, so a long name shortens the message but cannot overrun the
  // buffer.
  char text[96];
  if (columns == 0) {
    std::snprintf(text, sizeof text, "%s[%zu]", name, index);
  } else {
    // Turns a flat row-major index back into row and column: index 5 with 3 columns is [1][2].
    // Zero columns means a plain vector, which also keeps this division away from zero.
    std::snprintf(text, sizeof text, "%s[%zu][%zu]", name, index / columns, index % columns);
  }
  return text;
}

bool check_counts(NativeCall& call, std::span<const double> values, std::size_t columns,
                  const char* name, double& total) {
  double sum = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    // Has to come first: NaN would pass the sign test below, and infinity equals its own floor, so
    // it would be reported as too large rather than as not finite.
    if (!std::isfinite(v)) {
      // The comma operator drops what refuse returns and makes the function return false. The
      // temporary string from element lives until the whole expression ends, so its c_str() stays
      // valid during the call.
      return call.refuse(TARVIK_INVALID_INPUT, "The count %s - %g - is not a finite number.",
                         element(name, i, columns).c_str(), v),
             false;
    }
    if (v < 0) {
      return call.refuse(TARVIK_INVALID_INPUT, "The count %s - %.17g - is negative.",
                         element(name, i, columns).c_str(), v),
             false;
    }
    if (v != std::floor(v)) {
      return call.refuse(TARVIK_INVALID_INPUT, "The count %s - %.17g - is not a whole number.",
                         element(name, i, columns).c_str(), v),
             false;
    }
    if (v > kLargestCount) {
      return call.refuse(TARVIK_SIZE_LIMIT, "The count %s - %.17g - exceeds %.0f.",
                         element(name, i, columns).c_str(), v, kLargestCount),
             false;
    }
    sum += v;
  }
  // The values are whole and not negative by now, so a sum below 1 means that every count is 0 or
  // that there are none.
  if (sum < 1) {
    return call.refuse(TARVIK_INVALID_INPUT,
                       "The counts of %s add up to 0; they need a total of at least 1.", name),
           false;
  }
  total = sum;
  return true;
}

}  // namespace

bool present(NativeCall& call, const void* array, const char* name) {
  if (array) return true;
  call.refuse(TARVIK_INVALID_INPUT, "The array %s is NULL.", name);
  return false;
}

bool add_sizes(NativeCall& call, std::size_t a, std::size_t b, const char* what, std::size_t& sum) {
  // Compares against max - b because a + b itself could wrap round to a small number and pass.
  if (a > std::numeric_limits<std::size_t>::max() - b) {
    call.refuse(TARVIK_INVALID_INPUT, "The number of %s - %zu + %zu - exceeds the addressable memory.",
                what, a, b);
    return false;
  }
  sum = a + b;
  return true;
}

bool multiply_sizes(NativeCall& call, std::size_t a, std::size_t b, const char* what,
                    std::size_t& product) {
  // Also past what an array of doubles can address.
  const std::size_t largest = std::numeric_limits<std::size_t>::max() / sizeof(double);
  // The guard on a avoids dividing by zero; a product with 0 is simply 0. Otherwise b > largest /
  // a holds exactly when a x b would exceed largest, and nothing is multiplied before that is
  // known.
  if (a != 0 && b > largest / a) {
    call.refuse(TARVIK_INVALID_INPUT, "The number of %s - %zu x %zu - exceeds the addressable memory.",
                what, a, b);
    return false;
  }
  product = a * b;
  return true;
}

bool not_empty(NativeCall& call, std::size_t n, const char* what, const char* name) {
  if (n > 0) return true;
  call.refuse(TARVIK_INVALID_INPUT, "The %s %s is empty; it needs at least one value.", what, name);
  return false;
}

bool finite_values(NativeCall& call, std::span<const double> values, const char* name,
                   std::size_t columns) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) {
      call.refuse(TARVIK_INVALID_INPUT, "The value %s - %g - is not a finite number.",
                  element(name, i, columns).c_str(), values[i]);
      return false;
    }
  }
  return true;
}

bool counts(NativeCall& call, std::span<const double> values, const char* name, double& total) {
  return check_counts(call, values, 0, name, total);
}

bool table_counts(NativeCall& call, std::span<const double> values, std::size_t columns,
                  const char* name, double& total) {
  return check_counts(call, values, columns, name, total);
}

bool group_sizes(NativeCall& call, std::span<const std::size_t> sizes, const char* name,
                 std::size_t& total) {
  std::size_t sum = 0;
  for (std::size_t size : sizes) {
    // sum is both an operand and the output. This works because add_sizes takes its operands by
    // value and writes the output only on success. Single groups of size 0 are let through.
    if (!add_sizes(call, sum, size, name, sum)) return false;
  }
  if (sum == 0) {
    call.refuse(TARVIK_INVALID_INPUT, "The %s add up to 0; the groups need at least one value.",
                name);
    return false;
  }
  total = sum;
  return true;
}

bool proportions(NativeCall& call, const double* proportions, std::size_t k, bool rescale,
                 std::vector<double>& out) {
  // With no proportions given this is already the answer: k = 4 gives 0.25 each. After a later
  // refusal these equal shares are still in out, so it must not be used then.
  out.assign(k, 1.0 / static_cast<double>(k));
  if (!proportions) return true;
  double sum = 0;
  for (std::size_t i = 0; i < k; ++i) {
    const double p = proportions[i];
    // Written as !(p > 0) so that NaN, for which every comparison is false, is refused too.
    if (!(p > 0) || !std::isfinite(p)) {
      call.refuse(TARVIK_INVALID_INPUT,
                  "The proportion %s - %g - must be a positive finite number.",
                  element("proportions", i, 0).c_str(), p);
      return false;
    }
    sum += p;
  }
  // Finite terms can still overflow together: 1e308 + 1e308 is infinite. Rescaling by that sum
  // would turn every share into 0.
  if (!std::isfinite(sum)) {
    call.refuse(TARVIK_INVALID_INPUT, "The proportions add up to %g; they must add up to 1.", sum);
    return false;
  }
  // Any positive finite sum will do here: 1, 1, 2 becomes 0.25, 0.25, 0.5.
  if (rescale) {
    for (std::size_t i = 0; i < k; ++i) out[i] = proportions[i] / sum;
    return true;
  }
  if (std::fabs(sum - 1) > kProportionTolerance) {
    call.refuse(TARVIK_INVALID_INPUT,
                "The proportions add up to %.17g; they must add up to 1 within 1e-9, or be "
                "rescaled.",
                sum);
    return false;
  }
  // Copied unchanged, so their sum may still be off 1 by up to the tolerance. A caller that needs
  // a closer sum has to divide by it itself.
  for (std::size_t i = 0; i < k; ++i) out[i] = proportions[i];
  return true;
}

}  // namespace tarvik::api::policy
