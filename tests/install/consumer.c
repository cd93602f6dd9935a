/* A C host built against the installed library: a legacy entry, and the
** version of the library against that of the headers it was built with. */
#include <stdio.h>
#include <string.h>
#include <tarvik.h>
#include <tarvik/api.h>

int main(void) {
  const double observed[] = {5, 0, 5}, proportions[] = {0.5, 0.3, 0.2}, k = 3;
  double statistic = 0;
  chisq(observed, proportions, &k, &statistic);
  printf("statistic %g, library %s\n", statistic, tarvik_version_string());
  return statistic == 7.5 && tarvik_version_number() == TARVIK_VERSION_NUMBER &&
                 strcmp(tarvik_version_string(), TARVIK_VERSION_STRING) == 0
             ? 0
             : 1;
}
