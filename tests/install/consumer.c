/* A C host built against the installed library. */
#include <stdio.h>
#include <tarvik.h>

int main(void) {
  const double observed[] = {5, 0, 5}, proportions[] = {0.5, 0.3, 0.2}, k = 3;
  double statistic = 0;
  chisq(observed, proportions, &k, &statistic);
  printf("statistic %g\n", statistic);
  return statistic == 7.5 ? 0 : 1;
}
