/*
 * Seeds the random stream of each block and turns the counts of a run into an answer. A block's
 * seed follows from the run's seed and the block number alone, so no state passes between blocks.
 * finish_monte_carlo takes the DrawCount that draw_blocks returns, writes the shares and their
 * interval into the call's record and ends the call through NativeCall.
 */
#include "api/monte_carlo.hpp"

#include <boost/math/special_functions/beta.hpp>

namespace tarvik::api {
namespace {

std::uint64_t splitmix64_mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

double share(std::uint64_t b, std::uint64_t m) {
  return static_cast<double>(b) / static_cast<double>(m);
}

}  // namespace

std::uint64_t block_seed(std::uint64_t seed, std::uint64_t block) {
  // The + 1 keeps block 0 from mixing the bare seed, which for seed 0 would give 0. The unsigned
  // sum wraps modulo 2^64.
  return splitmix64_mix(seed + (block + 1) * 0x9E3779B97F4A7C15ULL);
}

void seed_block(kernel::Generators& g, std::uint64_t seed, std::uint64_t block) {
  g.choice = 0;  // MT19937-64
  g.mt.initialise(block_seed(seed, block));
}

std::pair<double, double> clopper_pearson(std::uint64_t b, std::uint64_t m, double level) {
  if (m == 0) return {0.0, 1.0};
  const double alpha = 1 - level;
  const double bd = static_cast<double>(b), md = static_cast<double>(m);
  // Both ends are set directly at b = 0 and b = m, where ibeta_inv would get a zero parameter. For
  // b = 0, m = 10 and level 0.95 the interval runs from 0 to 1 - 0.025^(1/10), about 0.31.
  const double low = b == 0 ? 0.0 : boost::math::ibeta_inv(bd, md - bd + 1, alpha / 2);
  const double high = b == m ? 1.0 : boost::math::ibeta_inv(bd + 1, md - bd, 1 - alpha / 2);
  return {low, high};
}

int finish_monte_carlo(NativeCall& call, const DrawCount& count, bool tails) {
  tarvik_result& r = call.result();
  const Controls& c = call.controls();
  // Tested before the draws, so a cancelled run gives no estimate even when some blocks were
  // completed.
  if (count.end == frame::End::cancelled) return call.finish(call.budget().ending());
  if (count.draws == 0) {
    return call.refuse(TARVIK_TIME_LIMIT,
                       "The time limit of %g seconds passed before the first block of %llu draws "
                       "completed; a longer time limit would answer.",
                       call.budget().limit(),
                       static_cast<unsigned long long>(std::min(count.asked, kBlockDraws)));
  }
  const std::uint64_t m = count.draws;
  const std::uint64_t b = count.reached[static_cast<std::size_t>(call.alternative())];
  r.method = TARVIK_METHOD_MONTE_CARLO;
  r.draws = m;
  r.exceedances = b;
  r.estimate = share(b, m);
  // Counts the observed data as one more draw: 0 of 9999 gives 1 / 10000, so this estimate is
  // never 0.
  r.estimate_plus_one = static_cast<double>(b + 1) / (static_cast<double>(m) + 1);
  r.pvalue = c.plus_one ? r.estimate_plus_one : r.estimate;
  r.confidence_level = c.confidence_level;
  const auto [low, high] = clopper_pearson(b, m, c.confidence_level);
  r.pvalue_low = low;
  r.pvalue_high = high;
  if (tails) {
    r.pvalue_two_sided = share(count.reached[TARVIK_TWO_SIDED], m);
    r.pvalue_less = share(count.reached[TARVIK_LESS], m);
    r.pvalue_greater = share(count.reached[TARVIK_GREATER], m);
  }
  if (m < count.asked) {
    r.time_limited = 1;
    call.note("the time limit stopped the draws after %llu of %llu",
              static_cast<unsigned long long>(m), static_cast<unsigned long long>(count.asked));
  }
  return call.finish(TARVIK_OK);
}

}  // namespace tarvik::api
