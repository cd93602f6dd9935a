#include <algorithm>

#include "fisher_exact/path_bounds.hpp"

namespace tarvik::fexact {

bool optimal_bound(std::span<const std::int32_t> a, std::span<const std::int32_t> b, double& value,
                   std::span<const double> log_fact, std::span<std::int32_t> work) {
  const std::size_t m = a.size(), n = b.size();
  const std::size_t width = std::max(m, n);
  // cnt[i], i = 1..m-1: columns whose remainder is i, then at least i.
  const std::span<std::int32_t> cnt = work.subspan(0, width);
  const std::span<std::int32_t> quotient = work.subspan(width, width);
  const std::span<std::int32_t> remainder = work.subspan(2 * width, width);
  const auto rows = static_cast<std::int32_t>(m);
  std::fill(cnt.begin(), cnt.begin() + static_cast<std::ptrdiff_t>(m), 0);
  std::int64_t s = 0;
  for (std::size_t j = 0; j < n; ++j) {
    quotient[j] = b[j] / rows;
    remainder[j] = b[j] - rows * quotient[j];
    s += quotient[j];
    if (remainder[j] != 0) ++cnt[static_cast<std::size_t>(remainder[j])];
  }
  for (std::size_t i = m - 1; i-- > 1;) cnt[i] += cnt[i + 1];
  // The largest rows take the extra units; each tail of rows must be covered.
  std::int64_t acc = 0;
  for (std::size_t i = m; i >= 2; --i) {
    acc += s + cnt[m - i + 1] - a[i - 1];
    if (acc < 0) return false;
  }
  double sum = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const auto q = static_cast<std::size_t>(quotient[j]);
    sum += (rows - remainder[j]) * log_fact[q] + remainder[j] * log_fact[q + 1];
  }
  value += sum;
  return true;
}

}  // namespace tarvik::fexact
