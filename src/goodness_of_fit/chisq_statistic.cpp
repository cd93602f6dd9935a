/*
 * Sums squared differences over expected counts in a second pass, because every expected count
 * needs the total from the first.
 */
#include "goodness_of_fit/chisq_statistic.hpp"

namespace tarvik::gof {

double chisq_statistic(std::span<const double> observed, std::span<const double> proportions) {
  double n = 0;
  for (double o : observed) n += o;
  double x2 = 0;
  for (std::size_t i = 0; i < observed.size(); ++i) {
    const double expected = n * proportions[i];
    const double diff = observed[i] - expected;
    x2 += diff * diff / expected;
  }
  return x2;
}

}  // namespace tarvik::gof
