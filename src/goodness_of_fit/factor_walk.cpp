#include "goodness_of_fit/factor_walk.hpp"

#include <cmath>

namespace tarvik::gof {
namespace {

constexpr std::int64_t kAnchorEvery = 64;
// Below this a walked factor could have lost its digits to underflow; such
// factors are evaluated in full.
constexpr double kTiny = 0x1p-960;

}  // namespace

double FactorWalk::anchor(std::int64_t m) {
  f_ = std::exp(t_->log_factor(j_, trials(m), m));
  m_ = m;
  walked_ = 0;
  known_ = true;
  return f_;
}

double FactorWalk::at(std::int64_t m) {
  if (!t_->saddle_point()) return t_->factor(j_, trials(m), m);
  if (!known_ || m < m_ || walked_ + (m - m_) > kAnchorEvery || !(f_ > kTiny)) return anchor(m);
  walked_ += m - m_;
  const double share = t_->share(j_);
  if (line_ == Line::row) {
    // f(r, m + 1) / f(r, m) = (r - m) / (m + 1) x share / rest
    const double ratio = share / t_->rest_share(j_);
    for (; m_ < m; ++m_) {
      f_ = f_ * (static_cast<double>(fixed_ - m_) / static_cast<double>(m_ + 1)) * ratio;
    }
  } else {
    // f(d + m + 1, m + 1) / f(d + m, m) = (d + m + 1) / (m + 1) x share
    for (; m_ < m; ++m_) {
      f_ = f_ * (static_cast<double>(fixed_ + m_ + 1) / static_cast<double>(m_ + 1)) * share;
    }
  }
  return f_;
}

}  // namespace tarvik::gof
