// The fast network of Fisher's exact test against the reference network, on
// tables the reference finishes in milliseconds: the same table probability
// bit for bit, the p-value within 1e-9 relative (1e-12 absolute near 1); and
// the native call (the fast network on the deviance form of ln k!, or the 2 x 2 sum)
// against the reference within the same bounds.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fisher_exact/fexact_attempt.hpp"
#include "frame/budget.hpp"
#include "support/agree.hpp"
#include "support/arrays.hpp"
#include "support/input.hpp"
#include "tarvik/api.h"

using namespace tarvik;
using namespace tarvik::fuzz;

namespace {

struct Answer {
  double status, observed, p_value;
};

Answer solve(std::int32_t r, std::int32_t c, const std::vector<std::int32_t>& table,
             fexact::Method method) {
  Out time = roomy_budget();
  frame::Budget budget(time.data());
  budget.start();
  const fexact::Attempt a = fexact::fexact_with_retries(r, c, table, r, fexact::Thresholds{0, 80, 1},
                                                        200000, budget, method, [](const auto&) {});
  return {a.ending.complete() ? 0 : a.ending.code, a.ran ? a.observed : -1, a.ran ? a.p_value : -1};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::int32_t r = in.in(1, 4), c = in.in(1, 5);
  const int high = r * c <= 6 ? 12 : r * c <= 12 ? 5 : 3;
  std::vector<std::int32_t> table(static_cast<std::size_t>(r * c));
  for (auto& t : table) t = in.in(0, in.flag() ? 1 : high);
  const Answer fast = solve(r, c, table, fexact::Method::fast);
  const Answer reference = solve(r, c, table, fexact::Method::reference);
  if (fast.status != reference.status)
    fail("fexact: the fast network ended with status %g, the reference with %g", fast.status,
         reference.status);
  if (fast.status != 0) return 0;
  check_identical("fexact table probability", fast.observed, reference.observed);
  check_close("fexact p-value", fast.p_value, reference.p_value);

  std::vector<double> by_rows;
  for (std::int32_t i = 0; i < r; ++i) {
    for (std::int32_t j = 0; j < c; ++j) by_rows.push_back(table[static_cast<std::size_t>(i + j * r)]);
  }
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = TARVIK_METHOD_EXACT;
  tarvik_result native;
  tarvik_result_init(&native);
  if (tarvik_fisher_exact(by_rows.data(), static_cast<size_t>(r), static_cast<size_t>(c), &o, &native) != TARVIK_OK)
    fail("tarvik_fisher_exact refused what fexact answered: %s", native.message);
  check_close("native p-value", native.pvalue, std::min(1.0, reference.p_value));
  return 0;
}
