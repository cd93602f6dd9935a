// The Monte Carlo goodness-of-fit test: the share of multinomial vectors,
// drawn with the observed total under the given proportions, whose chi-square
// statistic reaches the observed one.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frame/budget.hpp"
#include "kernel/generators.hpp"

namespace tarvik::gof {

// The observed statistic, and whether a drawn vector reaches it (within the
// tolerance); both faces' draws are tested so.
class FitReach {
 public:
  FitReach(std::span<const double> observed, std::span<const double> proportions);

  double observed() const { return observed_; }
  bool reached_by(std::span<const double> sample) const;

 private:
  std::span<const double> proportions_;
  double observed_;
  double reach_;
};

struct FitDraws {
  double draws = 0;      // vectors drawn
  double extreme = 0;    // of them, at least as extreme as the observed one
  double statistic = 0;  // observed chi-square
  frame::Ending ending;  // complete, or the time limit met before a draw
};

// Draws `draws` vectors (none when it is 0 or less) from g by single trials,
// reading the clock before each; when the limit has passed, the run stops.
FitDraws chisq_mc(kernel::Generators& g, std::span<const double> observed,
                  std::span<const double> proportions, std::int32_t draws, frame::Budget& budget);

// The native face's draw: the observed total (whole counts, up to 2^53)
// placed over proportions that sum to 1, category after category, each by one
// exact binomial deviate. The spans must outlive it.
class FitDraw {
 public:
  FitDraw(std::span<const double> observed, std::span<const double> proportions);

  // Draws one vector from g: true when it reaches the observed statistic.
  // False once the budget has stopped, within the draw too.
  bool operator()(kernel::Generators& g, frame::Budget& budget);
  // The vector drawn last.
  std::span<const double> sample() const { return sample_; }

 private:
  FitReach reach_;
  std::int64_t n_ = 0;
  std::vector<double> share_, rest_share_;  // of each category in its tail, of the rest
  std::vector<double> sample_;
};

}  // namespace tarvik::gof
