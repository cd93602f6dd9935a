// Fisher's exact test on a 2 x 2 table without the network: the count X of
// the first cell is hypergeometric given the margins, its probability at the
// observed count comes from the saddle-point form and the tails from there
// by the ratios of neighbouring terms. Right at any total a double holds
// exactly.
#pragma once

namespace tarvik::fexact {

struct TwoByTwo {
  double less = 1;       // P(X <= a)
  double greater = 1;    // P(X >= a)
  double two_sided = 1;  // the tables not more probable than the observed one, within the band
  double table_probability = 1;
};

// The table [[a, b], [c, d]]: whole counts, not negative, in the range a
// double holds exactly. Two-sided counts every table whose probability is
// at most the observed one's times exp(3.45254e-7): the network's band on
// log probabilities.
TwoByTwo two_by_two(double a, double b, double c, double d);

}  // namespace tarvik::fexact
