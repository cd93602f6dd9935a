// The one input policy of the native face. Each check refuses through the
// call (status and a message naming the argument and the element, counted
// from 0) and returns false; on true the input may be used as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "api/native_call.hpp"

namespace tarvik::api::policy {

// Counts beyond this do not fit the engines' 32-bit counts.
inline constexpr double kLargestCount = 2147483647.0;
// Nor sizes (values, groups, blocks) beyond this their 32-bit positions.
inline constexpr std::size_t kLargestSize = 2147483647;

// A NULL array that the call needs: "The array x is NULL."
bool present(NativeCall& call, const void* array, const char* name);

// a + b and a x b without overflow; `what` names the sizes in the refusal.
bool add_sizes(NativeCall& call, std::size_t a, std::size_t b, const char* what, std::size_t& sum);
bool multiply_sizes(NativeCall& call, std::size_t a, std::size_t b, const char* what,
                    std::size_t& product);

// At least one element: "The sample x is empty; it needs at least one value."
bool not_empty(NativeCall& call, std::size_t n, const char* what, const char* name);

// Finite values (data to rank or sort): "The value x[2] - nan - is not a
// finite number." With columns, a row-major matrix ("data[1][0]").
bool finite_values(NativeCall& call, std::span<const double> values, const char* name,
                   std::size_t columns = 0);

// Whole counts from 0 to kLargestCount, in a vector or a row-major table
// (named "table[i][j]"); their total (at most 2^53 when exact) in `total`,
// which must be at least 1.
bool counts(NativeCall& call, std::span<const double> values, const char* name, double& total);
bool table_counts(NativeCall& call, std::span<const double> values, std::size_t columns,
                  const char* name, double& total);

// Group sizes whose total fits: N = sum, at least 1.
bool group_sizes(NativeCall& call, std::span<const std::size_t> sizes, const char* name,
                 std::size_t& total);

// k proportions: positive and finite, summing to 1 within 1e-9 unless
// rescale (then divided by their sum). NULL: all equal. Fills `out`.
bool proportions(NativeCall& call, const double* proportions, std::size_t k, bool rescale,
                 std::vector<double>& out);

}  // namespace tarvik::api::policy
