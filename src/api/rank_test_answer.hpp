// What the native Kruskal-Wallis and Friedman calls share: the check of
// their working memory and the three methods over their searches and draws.
#pragma once

#include <cstdint>

#include "api/answer.hpp"
#include "api/monte_carlo.hpp"
#include "api/native_call.hpp"
#include "frame/budget.hpp"
#include "kernel/generators.hpp"
#include "rank_tests/tally.hpp"

namespace tarvik::api {

// Refuses (status 8) a call whose ranks and draws would hold more than the
// memory limit; `what` names the data ("120 values in 3 groups").
inline bool rank_memory_fits(NativeCall& call, double bytes, const char* what) {
  const auto ceiling = static_cast<double>(call.budget().memory_ceiling());
  if (bytes <= ceiling) return true;
  call.refuse(TARVIK_SIZE_LIMIT,
              "The working memory for %s - %.0f MiB - exceeds the memory limit of %.0f MiB.", what,
              bytes / kMiB, ceiling / kMiB);
  return false;
}

// The answer of a single-tailed rank test whose observed statistic is set:
// the exact p-value, extreme / total of the search's counts (1 without
// evidence, where every arrangement reaches the statistic), or the share of
// the draws that reach it.
//   search(budget) -> rank_tests::TallyOutcome
//   Draw(problem)  one draw, draw(generators, &budget) -> reached
template <class Draw, class Problem, class Search>
int answer_rank_test(NativeCall& call, const Problem& problem, bool evidence, Search&& search) {
  tarvik_result& r = call.result();
  return answer(
      call,
      [&](frame::Budget& budget) -> frame::Ending {
        if (!evidence) {
          r.pvalue = 1;
          return {};
        }
        const rank_tests::TallyOutcome outcome = search(budget);
        if (outcome.ending.complete()) r.pvalue = outcome.tally.share();
        return outcome.ending;
      },
      [&] {
        return [draw = Draw(problem)](kernel::Generators& g, frame::Budget& budget) mutable {
          return draw(g, &budget) ? kEveryTail : 0u;
        };
      },
      false);
}

}  // namespace tarvik::api
