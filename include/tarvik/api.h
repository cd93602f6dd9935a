/*
** tarvik/api.h - the native interface of libtarvik: exact and Monte Carlo
** significance tests for distribution-free statistics.
**
** The library has two faces. This one (functions and types prefixed
** tarvik_) is for new callers: every call is reentrant, checks its input
** the same way for every host, and says how far its p-value can be trusted.
** The other, <tarvik.h>, keeps the 27 entries of the original calling
** convention unchanged for the callers that rely on it. Both compute with
** the same engines.
**
** A FIRST CALL
**
**   #include <tarvik/api.h>
**
**   const double table[] = {3, 1,
**                           1, 3};
**   tarvik_result r;
**   tarvik_result_init(&r);
**   if (tarvik_fisher_exact(table, 2, 2, NULL, &r) != TARVIK_OK)
**     fprintf(stderr, "%s: %s\n", tarvik_status_name(r.status), r.message);
**   else
**     printf("p = %.6g\n", r.pvalue);            (p = 0.485714)
**
** Build with `pkg-config --cflags --libs tarvik`.
**
** CALLS
**
** Every test takes its data (arrays of doubles, sizes as size_t), an
** optional options record (NULL: every default) and a result record, and
** returns a status (TARVIK_OK, 0, on success). Nothing is kept between
** calls and nothing is printed: the library has no process-wide state on
** this face, so any number of threads may call it at once, on any inputs,
** and each gets what a call on its own would give. A progress callback
** runs on the calling thread.
**
** INPUT
**
** Every call checks its input before any work and refuses, with status
** TARVIK_INVALID_INPUT and a message that names the argument and the
** element (counted from 0, as "table[1][0]"):
**   - data that are NaN or infinite;
**   - counts that are negative or not whole numbers;
**   - proportions that are zero, negative or not finite, and proportions
**     that do not sum to 1 within 1e-9 unless the caller asks for them to
**     be rescaled (tarvik_options.rescale_proportions);
**   - empty samples, tables or count vectors of total 0;
**   - sizes whose sums or products overflow;
**   - a NULL array where the call needs one, and option values outside
**     their ranges.
** There is no limit on elements, categories, cells or draws other than the
** memory ceiling (tarvik_options.memory_limit, 1 GiB by default) and the
** time limit. Counts, totals and group sizes above 2147483647, which the
** engines cannot count, and inputs whose working storage would pass the
** memory ceiling are refused with TARVIK_SIZE_LIMIT. Messages name the
** arguments as this header does.
**
** METHODS
**
** TARVIK_METHOD_EXACT computes the p-value exactly: the probability of
** every outcome at least as extreme as the observed one, summed directly
** (never formed as 1 minus a sum). TARVIK_METHOD_MONTE_CARLO estimates it
** from random draws. TARVIK_METHOD_AUTO (the default) means exact, else
** Monte Carlo: the exact search runs with a share of the time limit
** (tarvik_options.exact_share, half by default) and the memory ceiling; if
** it ends within them the exact p-value answers, otherwise a Monte Carlo
** estimate with tarvik_options.draws draws answers, cut short only by the
** time limit. tarvik_result.method says which method answered and
** tarvik_result.note why. (It is not scipy's "auto", which falls back to
** an asymptotic approximation.) With no time limit (the default) only the
** memory ceiling stops the exact search, so set a time limit to bound it.
** Where a test's Monte Carlo draws could not be held within the memory
** ceiling, auto leaves the whole time limit to the exact search.
**
** PRECISION
**
** Every p-value and probability lies in [0, 1]. An exact p-value is right
** to about 1e-10 relative (for p-values above 1e-300); tarvik_result's
** interval (pvalue_low, pvalue_high) is then (p, p). A Monte Carlo result
** carries the draws made, the exceedances counted, the estimates b/m and
** (b + 1)/(m + 1), and the Clopper-Pearson interval for the true p-value at
** tarvik_options.confidence_level (0.99 by default).
**
** Where a statistic is compared with the observed one, a recomputed value
** counts as reaching it within 1.4933e-8 (sqrt(2.23e-16)), so ties that
** rounding splits still count as ties; Fisher's test compares the
** logarithms of table probabilities within 3.45254e-7 relative, as the
** network algorithm does. These tie bands are part of each test's
** definition, and the exact p-values are right for them.
**
** MONTE CARLO
**
** Draws come in blocks of TARVIK_BLOCK_DRAWS; block i (from 0) draws from
** its own MT19937-64 stream, seeded with output i + 1 of SplitMix64 started
** at tarvik_options.seed. A result therefore depends only on the input, the
** seed and the number of draws. When the time limit stops the draws, only
** the blocks completed count: the call still succeeds if at least one
** block completed, with tarvik_result.time_limited set and fewer draws
** than asked; otherwise it returns TARVIK_TIME_LIMIT. The clock is read
** within long draws too (at least every 65536 steps of a draw), so a limit
** holds however large a single draw is. These draws differ from those of
** the Monte Carlo entries of <tarvik.h>, which keep their own generators.
**
** CONTROL
**
** A time limit and a memory ceiling bound every call. A progress callback
** is called at least every 100 ms of work with the share done (or -1 when
** it is not known); a non-zero return cancels the call, which returns
** TARVIK_CANCELLED. The clock is read about every 65536 steps of work, so a
** call of a few microseconds may finish past a limit shorter than that, and
** a call stops within about a millisecond of its limit.
**
** RECORDS THAT GROW
**
** tarvik_options and tarvik_result begin with their size in bytes, which
** the caller sets (tarvik_options_init and tarvik_result_init do). A later
** version of the library may add fields at their ends; it reads and writes
** only the fields that the caller's size covers, so a program compiled
** against an older header keeps working. A zero field of tarvik_options
** means its default, so `tarvik_options o = {sizeof o};` is a valid
** record.
*/
#ifndef TARVIK_API_H
#define TARVIK_API_H

#include <stddef.h>
#include <stdint.h>

#include <tarvik/version.h>

#ifndef TARVIK_API
#if defined(TARVIK_BUILDING_LIBRARY)
#define TARVIK_API __attribute__((visibility("default")))
#else
#define TARVIK_API
#endif
#endif

/* The size of a message buffer, as in <tarvik.h>. */
#ifndef TARVIK_MESSAGE_SIZE
#define TARVIK_MESSAGE_SIZE 1024
#endif
/* The size of tarvik_result.note. */
#define TARVIK_NOTE_SIZE 256
/* The draws of one Monte Carlo block. */
#define TARVIK_BLOCK_DRAWS 1024

#ifdef __cplusplus
extern "C" {
#endif

/* ==========================================================================
** VERSION
** ========================================================================== */

/* TARVIK_VERSION_NUMBER of the library that is loaded (compare with the
** macro of the header compiled against). */
TARVIK_API unsigned tarvik_version_number(void);

/* The same as text, "major.minor.patch". */
TARVIK_API const char* tarvik_version_string(void);

/* ==========================================================================
** STATUS
** ========================================================================== */

/* What a call returns, and tarvik_result.status. The numbers are those of
** the entries of <tarvik.h>, so a host maps both faces one way. */
typedef enum tarvik_status {
  TARVIK_OK = 0,            /* the call answered */
  TARVIK_INVALID_INPUT = 1, /* the input or an option was refused; nothing was computed */
  TARVIK_TIME_LIMIT = 7,    /* the time limit passed before an answer */
  TARVIK_SIZE_LIMIT = 8,    /* the work needs more memory than the ceiling, or memory failed */
  TARVIK_WORKSPACE = 9,     /* a fixed store was too small (not raised on this face) */
  TARVIK_CANCELLED = 10,    /* the progress callback asked to stop */
  TARVIK_INTERNAL = 99      /* a fault of the library; please report it */
} tarvik_status;

/* The name of a status ("TARVIK_TIME_LIMIT"), or "TARVIK_UNKNOWN_STATUS". */
TARVIK_API const char* tarvik_status_name(int status);

/* ==========================================================================
** OPTIONS
** ========================================================================== */

typedef enum tarvik_method {
  TARVIK_METHOD_AUTO = 0,        /* exact, else Monte Carlo (see METHODS) */
  TARVIK_METHOD_EXACT = 1,       /* the exact p-value */
  TARVIK_METHOD_MONTE_CARLO = 2  /* a Monte Carlo estimate */
} tarvik_method;

/* The alternative hypothesis, with scipy's names and meanings. Each test
** says what its tails are; tests with a single tail ignore it. */
typedef enum tarvik_alternative {
  TARVIK_TWO_SIDED = 0,
  TARVIK_LESS = 1,
  TARVIK_GREATER = 2
} tarvik_alternative;

/* Called at least every 100 ms of work, on the calling thread, with the
** share of the work done (0 to 1) or -1 when it is not known. A non-zero
** return cancels the call (TARVIK_CANCELLED). */
typedef int (*tarvik_progress_callback)(void* user_data, double fraction_done);

typedef struct tarvik_options {
  size_t size;              /* sizeof(tarvik_options), set by the caller */
  int method;               /* a tarvik_method; 0: TARVIK_METHOD_AUTO */
  int alternative;          /* a tarvik_alternative; 0: TARVIK_TWO_SIDED */
  double time_limit;        /* seconds the call may take; 0: no limit. Not negative or NaN. */
  uint64_t memory_limit;    /* bytes of working memory; 0: 1 GiB (1073741824) */
  uint64_t draws;           /* Monte Carlo draws; 0: 10000 */
  uint64_t seed;            /* Monte Carlo seed; any value, 0 included */
  double confidence_level;  /* of the Monte Carlo interval, in (0, 1); 0: 0.99 */
  int pvalue_plus_one;      /* non-zero: a Monte Carlo pvalue is (b + 1)/(m + 1), else b/m */
  double exact_share;       /* auto: the share of time_limit the exact search gets,
                               in (0, 1]; 0: 0.5 */
  int rescale_proportions;  /* chisquare: non-zero rescales the proportions to sum 1 */
  tarvik_progress_callback progress; /* NULL: none */
  void* progress_data;      /* passed to progress */
} tarvik_options;

/* Sets size and every default. */
TARVIK_API void tarvik_options_init(tarvik_options* options);

/* ==========================================================================
** RESULTS
** ========================================================================== */

/* What a call found. Fields that a test does not give are NaN (doubles) or
** 0 (integers); each test lists those it gives beyond the common ones. On
** a status other than TARVIK_OK only status, message and elapsed carry
** meaning. */
typedef struct tarvik_result {
  size_t size;          /* sizeof(tarvik_result), set by the caller */
  int status;           /* what the call returned */
  int method;           /* the tarvik_method that answered: EXACT or MONTE_CARLO */
  double statistic;     /* the observed statistic (each test says which) */
  double pvalue;        /* the p-value of the alternative asked */
  double pvalue_low;    /* how far pvalue can be trusted: (p, p) for an exact */
  double pvalue_high;   /*   answer, the confidence interval for a Monte Carlo one */
  double pvalue_less;       /* where the test has these tails, the p-value of each */
  double pvalue_greater;    /*   (exact, or estimated as b/m from the same draws) */
  double pvalue_two_sided;
  uint64_t draws;       /* Monte Carlo: the draws made (m) */
  uint64_t exceedances; /* Monte Carlo: those that reached the observed statistic (b) */
  double estimate;      /* Monte Carlo: b/m */
  double estimate_plus_one; /* Monte Carlo: (b + 1)/(m + 1) */
  double confidence_level;  /* Monte Carlo: the level of the interval */
  int time_limited;     /* Monte Carlo: 1 when the time limit stopped the draws early */
  double elapsed;       /* seconds the call took */
  /* Test-specific values */
  double table_probability; /* fisher_exact: the probability of the observed table */
  double rank_sum;          /* mannwhitneyu: W, the rank sum of the first sample */
  double expectation;       /* table_2xc (linear), mannwhitneyu: the statistic's null mean */
  double centre;            /* table_2xc (linear, two-sided): the centre used */
  double probability_below; /* table_2xc: P(T below the observed value, beyond the tie band) */
  double probability_equal; /* table_2xc: P(T within the tie band of it) */
  double probability_above; /* table_2xc: P(T above it, beyond the tie band) */
  double median;            /* median_test: the grand median */
  double brown_mood_t;      /* median_test: the Brown-Mood T of the observed table */
  double subtrees_accepted; /* chisquare, exact: partial vectors the search accepted whole */
  char note[TARVIK_NOTE_SIZE];       /* why auto fell back, and other remarks; "" if none */
  char message[TARVIK_MESSAGE_SIZE]; /* why the call failed; "" on success */
} tarvik_result;

/* Sets size, every double to NaN, every other number to 0 and the texts to
** "". */
TARVIK_API void tarvik_result_init(tarvik_result* result);

/* ==========================================================================
** GOODNESS OF FIT
** ========================================================================== */

/*
** tarvik_chisquare - Pearson's chi-square goodness-of-fit test of k observed
** counts against k category proportions: the probability, under the
** multinomial distribution with the observed total n, of a count vector
** whose chi-square statistic reaches the observed one. A single upper tail:
** the alternative is ignored.
**
**   observed     k counts (whole, not negative; total at least 1)
**   proportions  k proportions (positive, finite, summing to 1 within 1e-9
**                unless options->rescale_proportions); NULL: all equal
**   k            the number of categories, at least 1
**
** Gives statistic (the chi-square) and, for the exact method,
** subtrees_accepted (a measure of the search's work).
*/
TARVIK_API int tarvik_chisquare(const double* observed, const double* proportions, size_t k,
                                const tarvik_options* options, tarvik_result* result);

/* ==========================================================================
** TABLES
** ========================================================================== */

/*
** tarvik_fisher_exact - Fisher's exact test on an r x c table with both
** margins fixed: the probability of every table with the observed margins
** that is not more probable than the observed one (two-sided). For a 2 x 2
** table [[a, b], [c, d]] the alternatives are those of the odds ratio:
** TARVIK_LESS gives P(X <= a), TARVIK_GREATER P(X >= a), with X the
** hypergeometric count of the first cell; larger tables are two-sided
** only (any other alternative is refused).
**
**   table        rows x columns counts, row by row (row i, column j at
**                i * columns + j); whole, not negative, total at least 1
**   rows, columns  each at least 1
**
** Gives statistic (for a 2 x 2 table the sample odds ratio a d / (b c), as
** scipy gives it, infinity or NaN where a product is 0; for any other table
** the observed table's probability), table_probability, and for a 2 x 2
** table pvalue_less, pvalue_greater and pvalue_two_sided. A 2 x 2 table is
** summed directly, term by term from the observed one; so are larger ones
** whose margins admit few tables (about as many as the total on two rows or
** columns, fewer on others), table by table. Any other table is searched by
** the network algorithm, whose cost grows with the number of tables it
** cannot settle whole (auto then falls back); at totals in the millions it
** keeps some nine digits. The Monte Carlo draws hold 4 bytes
** per observation.
*/
TARVIK_API int tarvik_fisher_exact(const double* table, size_t rows, size_t columns,
                                   const tarvik_options* options, tarvik_result* result);

/*
** tarvik_fisher_exact_2x2_many - the exact test of tarvik_fisher_exact on
** `count` 2 x 2 tables at once, with the same options (the method must be
** exact or auto, which is exact here).
**
**   tables       count x 4 counts, table after table, each row by row
**   count        the number of tables (0 is allowed: nothing to do)
**   statistics   out: count sample odds ratios (may be NULL)
**   pvalues      out: count p-values of options->alternative
**
** A table that is refused stops the call before anything is written: the
** message names it ("tables[17][0][1] ..."). result (may be NULL) receives
** the status, the message and the elapsed time.
*/
TARVIK_API int tarvik_fisher_exact_2x2_many(const double* tables, size_t count,
                                            const tarvik_options* options, double* statistics,
                                            double* pvalues, tarvik_result* result);

/* The statistic of tarvik_table_2xc. */
typedef enum tarvik_2xc_statistic {
  TARVIK_2XC_CHISQ = 1, /* Pearson's chi-square of the 2 x c table */
  TARVIK_2XC_LINEAR = 2 /* sum_j x_j s_j: the first row's counts by the column scores */
} tarvik_2xc_statistic;

/*
** tarvik_table_2xc - the exact test (and its Monte Carlo version) of a
** statistic T of a 2 x c table with both margins fixed, under which the
** first row's counts x_j follow the multivariate hypergeometric
** distribution. The chi-square has an upper tail only (TARVIK_LESS is
** refused; the two other alternatives both give P(T >= t)); columns of
** total 0 are left out of it, and it needs counts in both rows. The linear
** statistic, a test for trend: TARVIK_GREATER P(T >= t), TARVIK_LESS
** P(T <= t), TARVIK_TWO_SIDED P(|T - centre| >= |t - centre|).
**
**   table        2 x c counts, row by row (the first row, then the second)
**   columns      c, at least 1
**   statistic    a tarvik_2xc_statistic
**   scores       linear: c finite column scores; NULL: 1, 2, ..., c.
**                Chi-square: must be NULL.
**   centre       linear, two-sided: the centre; NaN: the null expectation
**                E[T] = (b / N) sum_j s_j c_j. Otherwise must be NaN.
**
** Gives statistic, expectation (linear), centre (linear, two-sided); for
** the linear statistic pvalue_less and pvalue_greater, and pvalue_two_sided
** by Monte Carlo or, exact, when the alternative is TARVIK_TWO_SIDED (an
** exact one-sided call leaves it NaN); and, exact and one-sided,
** probability_below, probability_equal, probability_above.
*/
TARVIK_API int tarvik_table_2xc(const double* table, size_t columns, int statistic,
                                const double* scores, double centre,
                                const tarvik_options* options, tarvik_result* result);

/* ==========================================================================
** RANK TESTS
** ========================================================================== */

/*
** tarvik_mannwhitneyu - the Mann-Whitney rank-sum test of two samples.
** The samples are pooled (x, then y) and ranked with mid-ranks for ties; W
** is the rank sum of x, E = nx (N + 1) / 2 its null mean. Every choice of nx
** of the N pooled ranks is equally likely; TARVIK_LESS gives P(S <= W),
** TARVIK_GREATER P(S >= W), TARVIK_TWO_SIDED P(|S - E| >= |W - E|), so
** "less" means x tends to be smaller, as in scipy.
**
**   x, y         nx and ny finite values, each sample at least one
**
** Gives statistic (U = W - nx (nx + 1) / 2, as scipy's), rank_sum (W),
** expectation (E), pvalue_less, pvalue_greater and pvalue_two_sided.
*/
TARVIK_API int tarvik_mannwhitneyu(const double* x, size_t nx, const double* y, size_t ny,
                                   const tarvik_options* options, tarvik_result* result);

/*
** tarvik_kruskal - the Kruskal-Wallis test of k groups: the share of the
** assignments of the pooled values to groups of the given sizes whose H
** (corrected for ties) reaches the observed one. A single upper tail.
**
**   data         the N values, group after group; finite
**   group_sizes  k sizes (a group of size 0 takes no part); N at least 1
**   k            the number of groups, at least 1
**
** Gives statistic (H). Data without evidence (every value tied, or a
** single group) give H = 0 and p = 1.
*/
TARVIK_API int tarvik_kruskal(const double* data, const size_t* group_sizes, size_t k,
                              const tarvik_options* options, tarvik_result* result);

/*
** tarvik_friedman - the Friedman test of b blocks of k treatments: the share
** of the within-block rearrangements whose S (corrected for ties within
** blocks) reaches the observed one. A single upper tail.
**
**   data         b x k finite values, block after block (block i,
**                treatment j at i * k + j)
**   blocks       b, at least 1
**   treatments   k, at least 1
**
** Gives statistic (S). Blocks wholly tied, or a single treatment, give
** S = 0 and p = 1.
*/
TARVIK_API int tarvik_friedman(const double* data, size_t blocks, size_t treatments,
                               const tarvik_options* options, tarvik_result* result);

/* ==========================================================================
** TWO-SAMPLE KOLMOGOROV-SMIRNOV TEST
** ========================================================================== */

/*
** tarvik_ks_2samp - the two-sample Kolmogorov-Smirnov test. With F and G
** the empirical distribution functions of x and y, the statistic is
** max |F - G| (TARVIK_TWO_SIDED), max (F - G) (TARVIK_GREATER) or
** max (G - F) (TARVIK_LESS), as in scipy: "less" means F < G somewhere,
** that is x tends to be larger (the opposite of the Mann-Whitney "less").
** The p-value is the probability, over the equally likely splits of the
** pooled values into samples of the two sizes, that the statistic reaches
** the observed one. Tied values are handled exactly: the functions are
** compared only where the pooled values change (and the note says so).
**
**   x, y         nx and ny finite values, each sample at least one
**
** Gives statistic (D), and the p-value again in the tail field of the
** alternative asked (pvalue_less, pvalue_greater or pvalue_two_sided); a
** Monte Carlo answer gives all three tails from the same draws.
*/
TARVIK_API int tarvik_ks_2samp(const double* x, size_t nx, const double* y, size_t ny,
                               const tarvik_options* options, tarvik_result* result);

/* ==========================================================================
** BROWN-MOOD MEDIAN TEST
** ========================================================================== */

/* Where values equal to the grand median go in the median test's table. */
typedef enum tarvik_ties {
  TARVIK_TIES_BELOW = 0, /* with the values below the median (scipy's default) */
  TARVIK_TIES_ABOVE = 1  /* with the values above it */
} tarvik_ties;

/*
** tarvik_median_test - the Brown-Mood median test of k groups. The pooled
** values are split at their grand median; per group a_j counts the values
** above it (and, with TARVIK_TIES_ABOVE, those equal to it). Given the group
** sizes n_j and the total c of the a_j, the counts follow the multivariate
** hypergeometric distribution, and the p-value is the probability of the
** count vectors whose chi-square reaches the observed one less the
** tolerance 1.4933e-8. A single upper tail. The exact test orders the
** vectors by the chi-square of their table,
** N^2 / (c (N - c)) sum_j (a_j - c n_j / N)^2 / n_j: the order of the
** Brown-Mood T of mb_exact, with the tie band on the chi-square. (T is about
** N in size, and its band, some 1.5e-8 N^2 in chi-square units, ties
** vectors that differ: from a few dozen observations in unequal groups,
** past a few thousand in any.) The Monte Carlo draws are ordered by the same
** chi-square.
**
**   data         the N values, group after group; finite
**   group_sizes  k sizes; N at least 1
**   k            the number of groups, at least 1
**   ties         a tarvik_ties
**   table        out (may be NULL): the 2 x k table, row by row: row 0 the
**                a_j, row 1 the other values of each group (as scipy's)
**
** Gives statistic (Pearson's chi-square of the table without continuity
** correction, scipy's correction=False; cells of expected count 0 add
** nothing), median, and for the exact method brown_mood_t: the T of the
** observed table, ((N - 1) N) / ((N - c) c) sum_j ((a_j - c n_j) / N)^2 / n_j,
** as mb_exact reports it.
*/
TARVIK_API int tarvik_median_test(const double* data, const size_t* group_sizes, size_t k,
                                  int ties, double* table, const tarvik_options* options,
                                  tarvik_result* result);

#ifdef __cplusplus
}
#endif

#endif /* TARVIK_API_H */
