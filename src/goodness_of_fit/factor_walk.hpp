// The binomial factors f(j, r, m) of FitTerms along a line of (r, m), as the
// searches ask for them: a row (r fixed, m rising) or a diagonal (r - m, the
// trials left after category j, fixed, m rising). With the saddle-point
// source each is one ratio of neighbours from the last, evaluated in full
// every 64 steps (a relative error of a few hundred ulps at most): in full
// each would cost the merged-state search a third of its time. With
// log_gamma every factor is the one FitTerms gives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "goodness_of_fit/fit_terms.hpp"

namespace tarvik::gof {

class FactorWalk {
 public:
  enum class Line { row, diagonal };

  FactorWalk() = default;
  FactorWalk(const FitTerms& terms, std::size_t j, Line line, std::int64_t fixed)
      : t_(&terms), j_(j), line_(line), fixed_(fixed) {}

  // f(j, r, m) for the r of the line at m; m must not fall between calls
  // (a lower m costs a full evaluation).
  double at(std::int64_t m);

 private:
  std::int64_t trials(std::int64_t m) const { return line_ == Line::row ? fixed_ : fixed_ + m; }
  double anchor(std::int64_t m);

  const FitTerms* t_ = nullptr;
  std::size_t j_ = 0;
  Line line_ = Line::row;
  std::int64_t fixed_ = 0;
  bool known_ = false;
  std::int64_t m_ = 0;       // where f_ was taken
  std::int64_t walked_ = 0;  // steps since the last full evaluation
  double f_ = 0;
};

}  // namespace tarvik::gof
