// The three methods of every native test: exact, Monte Carlo, and auto
// (exact within a share of the time limit, else Monte Carlo).
#pragma once

#include <cmath>

#include "api/monte_carlo.hpp"
#include "api/native_call.hpp"
#include "frame/budget.hpp"

namespace tarvik::api {

// What a test hands the methods.
//   exact(budget) -> frame::Ending   writes pvalue (and its other fields)
//                                    into call.result(); the interval and
//                                    the method are set here
//   make_draw() -> draw              the Monte Carlo draw of monte_carlo.hpp,
//                                    built only when draws are made
// `tails`: the test has the three tails pvalue_less, _greater, _two_sided.
// The observed statistic is the test's to set before.
template <class Exact, class MakeDraw>
int answer(NativeCall& call, Exact&& exact, MakeDraw&& make_draw, bool tails) {
  const Controls& c = call.controls();
  tarvik_result& r = call.result();
  auto exact_answer = [&](const frame::Ending& ending) {
    if (!ending.complete()) return call.finish(ending);
    r.method = TARVIK_METHOD_EXACT;
    r.pvalue_low = r.pvalue;
    r.pvalue_high = r.pvalue;
    return call.finish(TARVIK_OK);
  };
  auto monte_carlo = [&] {
    auto draw = make_draw();
    const DrawCount count = draw_blocks(c.draws, c.seed, call.budget(), draw);
    return finish_monte_carlo(call, count, tails);
  };

  if (c.method == TARVIK_METHOD_EXACT) return exact_answer(exact(call.budget()));
  if (c.method == TARVIK_METHOD_MONTE_CARLO) return monte_carlo();

  // Auto: the exact search may not leave fields behind if it gives way.
  const tarvik_result before = r;
  frame::Budget share = call.budget().share(c.exact_share);
  const frame::Ending ending = exact(share);
  switch (ending.end) {
    case frame::End::complete:
      return exact_answer(ending);
    case frame::End::time_limit:
      r = before;
      call.note("the exact search passed its share of the time limit after %.1f s",
                ending.elapsed);
      break;
    case frame::End::memory_ceiling:
      r = before;
      call.note("the exact search needed %.0f MiB, more than the memory limit of %.0f MiB",
                std::ceil(static_cast<double>(ending.needed_bytes) / (1024.0 * 1024.0)),
                std::floor(static_cast<double>(c.memory_limit) / (1024.0 * 1024.0)));
      break;
    case frame::End::refused:
      if (static_cast<int>(ending.code) != TARVIK_SIZE_LIMIT) return call.finish(ending);
      r = before;
      call.note("the exact search could not answer: %s", plain_message(ending.message).c_str());
      break;
    case frame::End::cancelled:
      return call.finish(ending);
  }
  return monte_carlo();
}

}  // namespace tarvik::api
