/* A C host of the native face, built against the installed library: every
** family once, exact and Monte Carlo. Exits non-zero on the first call that
** fails or gives a p-value outside [0, 1]. */
#include <math.h>
#include <stdio.h>
#include <tarvik/api.h>

/* Failed checks add up here instead of stopping the run, so the remaining calls still execute and
   main turns the total into the exit status. */
static int failures = 0;

static void check(const char* name, int status, const tarvik_result* r) {
  /* The range test is negated as a whole so that a NaN p-value, for which both comparisons are
     false, also counts as a failure. */
  if (status != TARVIK_OK || !(r->pvalue >= 0 && r->pvalue <= 1)) {
    fprintf(stderr, "%s: %s %s\n", name, tarvik_status_name(status), r->message);
    ++failures;
    return;
  }
  printf("%-24s %-11s statistic %-12.6g p %.6g [%.6g, %.6g]\n", name,
         r->method == TARVIK_METHOD_EXACT ? "exact" : "monte carlo", r->statistic, r->pvalue,
         r->pvalue_low, r->pvalue_high);
}

int main(void) {
  const double counts[] = {8, 3, 5, 9, 2, 7};
  const double t22[] = {3, 1, 1, 3};
  const double t23[] = {2, 5, 8, 9, 6, 3};
  const double x[] = {1.2, 3.4, 2.2, 5.1, 0.7, 3.3, 2.9};
  const double y[] = {2.5, 4.1, 6.3, 5.5, 3.9, 7.2};
  const double pooled[] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9};
  const size_t sizes[] = {5, 5, 5};
  const double blocks[] = {1, 2, 3, 2, 1, 3, 1, 3, 2, 3, 1, 2};
  double table[6];
  int method;
  if (tarvik_version_number() != TARVIK_VERSION_NUMBER) {
    fprintf(stderr, "the library is %s, the header %s\n", tarvik_version_string(),
            TARVIK_VERSION_STRING);
    return 1;
  }
  for (method = TARVIK_METHOD_EXACT; method <= TARVIK_METHOD_MONTE_CARLO; ++method) {
    tarvik_options o;
    tarvik_result r;
    tarvik_options_init(&o);
    o.method = method;
    o.seed = 7;
    tarvik_result_init(&r);
    /* The library call is an argument of check, so it has filled r before check's body reads it.
       Passing r by pointer makes the order in which the arguments are evaluated irrelevant. */
    check("tarvik_chisquare", tarvik_chisquare(counts, NULL, 6, &o, &r), &r);
    check("tarvik_fisher_exact", tarvik_fisher_exact(t22, 2, 2, &o, &r), &r);
    /* With all margins 4, the tables have probabilities 1, 16, 36, 16 and 1 over 70. Those no
       likelier than the observed 16/70 sum to 34/70 = 0.485714... Only the exact method must hit
       this to 1e-12; a simulated p-value varies. */
    if (method == TARVIK_METHOD_EXACT && fabs(r.pvalue - 0.4857142857142857) > 1e-12) {
      fprintf(stderr, "tarvik_fisher_exact: p = %.17g\n", r.pvalue);
      ++failures;
    }
    check("tarvik_table_2xc", tarvik_table_2xc(t23, 3, TARVIK_2XC_CHISQ, NULL, NAN, &o, &r), &r);
    check("tarvik_mannwhitneyu", tarvik_mannwhitneyu(x, 7, y, 6, &o, &r), &r);
    /* The sizes must add up to the length of pooled: three groups of 5 use its 15 values. */
    check("tarvik_kruskal", tarvik_kruskal(pooled, sizes, 3, &o, &r), &r);
    check("tarvik_friedman", tarvik_friedman(blocks, 4, 3, &o, &r), &r);
    check("tarvik_ks_2samp", tarvik_ks_2samp(x, 7, y, 6, &o, &r), &r);
    check("tarvik_median_test",
          tarvik_median_test(pooled, sizes, 3, TARVIK_TIES_BELOW, table, &o, &r), &r);
  }
  {
    const double many[] = {3, 1, 1, 3, 10, 11, 12, 11};
    double p[2];
    tarvik_result r;
    tarvik_result_init(&r);
    /* The two tables lie end to end in many, four counts each, the first with the same counts as
       t22, and p needs one slot per table. */
    if (tarvik_fisher_exact_2x2_many(many, 2, NULL, NULL, p, &r) != TARVIK_OK || p[1] > 1) {
      fprintf(stderr, "tarvik_fisher_exact_2x2_many: %s\n", r.message);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
