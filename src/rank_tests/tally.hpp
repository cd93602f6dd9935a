// What the Kruskal-Wallis and Friedman searches and draws count, and how
// they ended.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "frame/budget.hpp"

namespace tarvik::rank_tests {

// Counted arrangements and those at least as extreme as the observed one,
// both in units of 2^exponent. Counts of whole searches pass the range of a
// double (1000! for 1000 groups of one), and a search that rescales its
// counts hands them over in units of its own; scaling by powers of two is
// exact, so the share extreme / total keeps its value.
struct Tally {
  double total = 0;
  double extreme = 0;
  std::int64_t exponent = 0;

  // Adds `count` arrangements, `reaching` of them extreme, in units of
  // 2^units.
  void add(double count, double reaching, std::int64_t units = 0) {
    if (units > exponent) {
      total = std::ldexp(total, shift(exponent - units));
      extreme = std::ldexp(extreme, shift(exponent - units));
      exponent = units;
    } else if (units < exponent) {
      count = std::ldexp(count, shift(units - exponent));
      reaching = std::ldexp(reaching, shift(units - exponent));
    }
    total += count;
    extreme += reaching;
    if (total >= kLargest) {
      total = std::ldexp(total, -600);
      extreme = std::ldexp(extreme, -600);
      exponent += 600;
    }
  }

  // count x factor arrangements, all extreme or none; the product may pass
  // the range of a double (factor finite).
  void add_product(double count, double factor, bool reaching, std::int64_t units = 0) {
    double part = count * factor;
    if (!(part < kLargest)) {
      int e = 0;
      part = count * std::frexp(factor, &e);
      units += e;
    }
    add(part, reaching ? part : 0.0, units);
  }

  double share() const { return extreme / total; }

 private:
  static constexpr double kLargest = 0x1p1000;
  static int shift(std::int64_t by) { return static_cast<int>(std::max<std::int64_t>(by, -4000)); }
};

// A search's or a run of draws' tallies, and how it ended: complete, at the
// time limit, or (searches) past the memory ceiling or refused where its
// method cannot hold the input. Only a complete search's tallies are whole.
struct TallyOutcome {
  Tally tally;
  frame::Ending ending;
};

// Whether a counting search gave way: past the memory ceiling, or refused as
// beyond what its method holds. Where the problem allows, the enumeration
// then answers.
inline bool gave_way(const frame::Ending& ending) {
  return ending.end == frame::End::memory_ceiling || ending.end == frame::End::refused;
}

}  // namespace tarvik::rank_tests
