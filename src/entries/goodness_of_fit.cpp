// Entries of the chi-square goodness-of-fit family.
#include <span>

#include "frame/call.hpp"
#include "frame/counts.hpp"
#include "goodness_of_fit/chisq_statistic.hpp"
#include "tarvik.h"

using namespace tarvik;

int chisq(const double* observed, const double* proportions, const double* k, double* statistic) {
  const std::int32_t categories = frame::read_count(k);
  if (categories <= 0) {
    *statistic = 0;
    return 0;
  }
  const auto n = static_cast<std::size_t>(categories);
  *statistic = gof::chisq_statistic(std::span(observed, n), std::span(proportions, n));
  return 0;
}
