/* A first native call: Fisher's exact test on a 2 x 2 table, then a Monte
** Carlo Kruskal-Wallis test with its confidence interval.
**   cc from_c.c $(pkg-config --cflags --libs tarvik) -o from_c */
#include <stdio.h>
#include <tarvik/api.h>

int main(void) {
  const double table[] = {3, 1,
                          1, 3};
  tarvik_result r;
  tarvik_result_init(&r);
  if (tarvik_fisher_exact(table, 2, 2, NULL, &r) != TARVIK_OK) {
    fprintf(stderr, "%s: %s\n", tarvik_status_name(r.status), r.message);
    return 1;
  }
  printf("Fisher: p = %.6g\n", r.pvalue);

  const double data[] = {2.9, 3.0, 2.5, 2.6, 3.2, 3.8, 2.7, 4.0, 2.4, 2.8, 3.4, 3.7, 2.2, 2.0};
  const size_t sizes[] = {5, 4, 5};
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = TARVIK_METHOD_MONTE_CARLO;
  o.draws = 100000;
  o.seed = 2026;
  if (tarvik_kruskal(data, sizes, 3, &o, &r) != TARVIK_OK) {
    fprintf(stderr, "%s: %s\n", tarvik_status_name(r.status), r.message);
    return 1;
  }
  printf("Kruskal-Wallis: H = %.4f, p = %.4f (99%% interval %.4f to %.4f, %llu draws)\n",
         r.statistic, r.pvalue, r.pvalue_low, r.pvalue_high, (unsigned long long)r.draws);
  printf("library %s\n", tarvik_version_string());
  return 0;
}
