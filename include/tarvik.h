/*
** tarvik.h - the public interface of libtarvik, a library of exact and Monte
** Carlo significance tests for distribution-free statistics.
**
** HOW A HOST USES THE LIBRARY
**
** A host loads libtarvik.so (for example with dlopen("libtarvik.so",
** RTLD_NOW)) and finds each entry below by its name with dlsym, or links
** against it and calls the entries directly. The library needs no
** initialisation call and starts no threads.
**
** CALLING CONVENTION
**
** Every argument is passed by address. Numbers are doubles, also counts,
** sizes, flags and seeds. A count is truncated toward zero to a 32-bit signed
** integer (3.9 counts as 3, -2.5 as -2); a count beyond the 32-bit range is
** taken as the nearest end of it, and a NaN count as 0. Arrays are arrays of
** doubles owned by the caller; the library writes its results into the
** caller's results record, a double array whose layout each entry gives.
** Every entry returns 0, except fexact (see there).
**
** STATUS AND MESSAGE
**
** The entries that report a status take, as their last two arguments, the
** address of a status double and a message buffer of at least 1024 bytes
** (TARVIK_MESSAGE_SIZE). The caller sets its status to 0, calls, and reads the
** message only when the status is no longer 0. A successful call leaves the
** status as the caller set it (fexact and exact_ct store 0) and puts the
** empty text into the message buffer. Failures are reported, never raised:
**
**    1  invalid input (and the category limit of the goodness-of-fit tests);
**       a size below zero is refused with
**       "The number of <what> - <n> - is negative."
**    7  the time budget was exceeded (see TIME BUDGET)
**    8  a size limit or a store was exceeded; also working storage that could
**       not be allocated ("Memory allocation failed.  Job aborted\n")
**    9  fexact's workspace was too small; fexact retries with twice the space
**   99  fexact internal error
**
** A limit error (status 8, or 1 for the goodness-of-fit tests) is answered
** before any work: only the status and the message are written, and the
** results record keeps the caller's values. A count equal to a limit runs; one
** above it is refused.
**
** TIME BUDGET
**
** Entries that can run long take a time budget record of (at least) two
** doubles: [0] the time limit in seconds, set by the caller; [1] written by
** the entry at its start with the library clock's ticks (milliseconds counted
** from the moment the library was loaded). The budget is exceeded when the
** elapsed seconds are strictly greater than [0]; a negative limit therefore
** fails the first check. The status is then 7 with the message
** "Maximum time of %f seconds exceeded.  Job aborted\n" (the elapsed seconds).
** What happens to the results depends on the entry:
**   loop stops      a Monte Carlo entry writes results from the draws made;
**   search unwinds  an exact entry writes results from the partial tallies
**                   (they carry no meaning);
**   no results      the results record is left as the caller passed it.
**
** RANDOM GENERATORS
**
** The Monte Carlo entries draw from WELL1024a (selected at load) or from
** MT19937-64 (see randtype), and reseed both from their seed argument (a
** 32-bit integer after truncation) at their start. The same seed, generator
** and input give the same result with MT19937-64; WELL1024a reseeds only its
** first state word, so its sequence also depends on earlier draws. A freshly
** loaded library with WELL1024a selected and seed 0 has an all-zero state,
** which the generator never leaves.
**
** DATA WITH NaN
**
** Where data are ranked or sorted, NaN values sort after every number and all
** NaNs tie with one another.
**
** THREADS
**
** The status, the accumulators and the generators are process-wide and
** unguarded: the library serves one call at a time. A host that calls it
** from several threads serialises the calls.
*/
#ifndef TARVIK_H
#define TARVIK_H

#if defined(TARVIK_BUILDING_LIBRARY)
#define TARVIK_API __attribute__((visibility("default")))
#else
#define TARVIK_API
#endif

/* The smallest message buffer a caller may pass. */
#define TARVIK_MESSAGE_SIZE 1024

#ifdef __cplusplus
extern "C" {
#endif

/* ==========================================================================
** CHI-SQUARE GOODNESS OF FIT
** ========================================================================== */

/*
** chisq - Pearson's chi-square statistic of k observed counts against k
** category proportions.
**
**   observed     k doubles, the observed counts (need not be whole numbers)
**   proportions  k doubles, used as they are (not normalised)
**   k            number of categories
**   statistic    out: sum of (O_i - E_i)^2 / E_i with E_i = n p_i, n the sum
**                of the observed counts; 0 when k is 0 or less. A zero
**                expected count makes the statistic +infinity (NaN when its
**                observed count is 0 too).
**
** No status, no time budget.
*/
TARVIK_API int chisq(const double* observed, const double* proportions, const double* k,
                     double* statistic);

/* ==========================================================================
** CONTINGENCY TABLES
** ========================================================================== */

/*
** fisher_mc - Monte Carlo estimate of the p-value of Fisher's exact test on an
** r x c table: the share of random tables with the observed row and column
** totals whose probability is not larger than the observed table's. Under
** independence with both margins fixed a table has probability
** prod r_i! prod c_j! / (N! prod n_ij!).
**
**   table          r * c cell counts, row by row (row i, column j at i*c + j)
**   row_totals     r counts; N is their sum
**   column_totals  c counts; they must add up to N
**   r, c           numbers of rows and columns
**   results        out, 2 doubles: [0] the estimated p-value (tables drawn
**                  with probability <= the observed one's + tolerance, over
**                  the tables drawn; NaN for 0 draws), [1] the probability of
**                  the observed table. The tolerance is 1.4933e-8, or 0 when
**                  the observed probability is below 1.4933e-7.
**   draws          number of random tables to evaluate
**   seed           seeds both generators (see RANDOM GENERATORS); the first
**                  table drawn is discarded
**   time_budget    2 doubles (see TIME BUDGET), tested before every draw;
**                  "loop stops": the results are formed from the draws made
**   status, message
**
** Statuses, each with the results untouched except 7:
**   1  "The number of <rows|columns|draws> - <n> - is negative."
**      "The count in row <i>, column <j> - <n> - is negative."
**      "The total of row <i> - <n> - is negative." (also of a column)
**      "The column totals add up to <s>, the row totals to <N>; they must agree."
**   8  "The number of cells - <r*c> - exceeds 1000."
**      "The number of elements - <N> - exceeds the maximum permitted (5000)."
**   7  the time budget ran out (results from the draws made)
** The statuses 8 for N and the statuses 1 for the counts and totals come
** after the start ticks are recorded and the generators seeded.
*/
TARVIK_API int fisher_mc(const double* table, const double* row_totals, const double* column_totals,
                         const double* r, const double* c, double* results, const double* draws,
                         const double* seed, double* time_budget, double* status, char* message);

/*
** exact_ct - exact conditional distribution, given both margins, of a
** statistic T of a 2 x c table, against an observed value x. x_j is the count
** of row 1 in column j, b the total of row 1, c_j the column totals. A table
** has probability prod C(c_j, x_j) / C(N, b). The statistic is
**   1  Pearson's chi-square: sum_j (c_j - x_j - E2_j)^2 / E2_j
**                                  + (x_j - E1_j)^2 / E1_j
**   2  linear: sum_j x_j * s_j
** and the caller computes x itself (for the observed table, x is its T).
**
**   coefficients   statistic 1: 2c expected counts, E1_1 .. E1_c of row 1 then
**                  E2_1 .. E2_c of row 2, all positive (a column of total 0
**                  has none: leave such columns out); statistic 2: the c
**                  column scores s_j, finite
**   observed       x
**   row_count      number of entries of row_totals (1 to 1000)
**   c              number of columns (1 to 1000)
**   row_totals     row totals; only the first, b, is used
**   column_totals  c counts; b must lie between 0 and their sum N
**   results        out, 5 doubles, each a share of all tables:
**                  [0] left   T < x (beyond the tolerance 1.4933e-8)
**                  [1] point  T = x within the tolerance
**                  [2] right  T > x
**                  [3] p-value: statistic 1: [2] + [1]; statistic 2: the
**                      smaller of [0] and [2], plus [1]
**                  [4] statistic 2 only (else untouched): the two-sided
**                      weight, tables with |T - d| >= |x - d| (within the
**                      tolerance); complete only with H = 1
**   options        8 doubles: [0] time limit in seconds, [1] start ticks
**                  written by the entry (see TIME BUDGET), [2]-[4] unused,
**                  [5] statistic (1 or 2), [6] centre d, [7] flag H:
**                  0  tails from x: [0], [1], [2] as above;
**                  1  distance from d: [0] and [2] are 0, [4] is the
**                     two-sided p-value about d, and [1] holds the tables
**                     inside the boundary and those at 2d - x, so [1] and
**                     [3] are no p-values (H = 1 is meant for statistic 2);
**                  any other value: [1] is 1 and [4] is as for H = 1.
**   status         always written: 0 on success
**   message
**
** Statuses, each with the results untouched:
**   1  "The number of <rows|columns> - <n> - is negative." / "... is less than 1."
**      "The statistic option - <n> - must be 1 (chi-square) or 2 (linear)."
**      "The total of column <j> - <n> - is negative."
**      "The total of row 1 - <b> - is negative."
**      "The total of row 1 - <b> - exceeds the sum of the column totals (<N>)."
**      "The statistic of column <j> is not a finite number for <x> in row 1:
**       expected counts must be positive and scores finite."
**   7  the time budget ran out ("no results")
**   8  "The number of rows - <n> - exceeds 1000." (also of columns)
**      "Node stacksize exceeds maximum size: 1000.  Job aborted\n" - a stage
**      of the network would have 1000 or more nodes (min(b, N - b) >= 999)
**      "Arc stacksize exceeds maximum size: 100000.  Job aborted\n" - a
**      column would have 99999 or more arcs
**      "Memory space exceeded.  Job aborted\n" - more than about 99999
**      partial tables are open at once
**      "The number of tables, C(<N>, <b>), exceeds the range of a double.
**       Job aborted\n"
**      "Memory allocation failed.  Job aborted\n"
*/
TARVIK_API int exact_ct(const double* coefficients, const double* observed, const double* row_count,
                        const double* c, const double* row_totals, const double* column_totals,
                        double* results, double* options, double* status, char* message);

/* ==========================================================================
** NUMERICAL KERNEL
** ========================================================================== */

/*
** randtype - selects the generator of the Monte Carlo entries: 1 (the value at
** load) selects WELL1024a, any other value MT19937-64. The choice is truncated
** (1.9 selects WELL1024a). Neither generator is reseeded or reset.
*/
TARVIK_API int randtype(const double* choice);

/*
** _lngamma - result = ln Gamma(x) for x >= 0, 0 for x < 0, by the library's
** Stirling series (accurate to about 2e-11; ln Gamma(1) comes out near
** -1.995e-11, ln Gamma(0) is +infinity, NaN gives NaN).
*/
TARVIK_API int _lngamma(const double* x, double* result);

/*
** lnfactt - result = ln x! = ln Gamma(x + 1), with the rules of _lngamma
** (0 when x + 1 < 0).
*/
TARVIK_API int lnfactt(const double* x, double* result);

/*
** testfn1 - a random permutation of 0..n-1 from the selected generator (no
** reseeding), as doubles: out[i] for i < min(keep, n). With keep < n only the
** leading keep entries are written. Nothing is written for n or keep below 1.
*/
TARVIK_API int testfn1(const double* n, const double* keep, double* out);

/*
** _binomial_rnd - out[i], i < count: the number of successes in `trials`
** Bernoulli trials with success probability prob, each trial one uniform draw
** (a success when prob > u). Nothing is written for count below 1.
*/
TARVIK_API int _binomial_rnd(const double* trials, const double* prob, const double* count,
                             double* out);

/*
** _mvn_rnd - out (k doubles) = a multinomial vector of `trials` trials over k
** category weights (need not sum to 1), drawn category by category as
** conditional binomials; a category of weight 0 or below gets 0. Nothing is
** written for k below 1.
*/
TARVIK_API int _mvn_rnd(const double* trials, const double* weights, const double* k,
                        double* out);

/*
** _mnv_pdf - out = the multinomial probability n! / prod x_i! * prod p_i^x_i
** of the k counts x under the k probabilities p, with n the sum of the x_i.
** A category with p_i = 0 and x_i = 0 makes the result NaN; p_i = 0 with
** x_i > 0 gives 0. Nothing is written for k below 0.
*/
TARVIK_API int _mnv_pdf(const double* x, const double* p, const double* k, double* out);

/* ==========================================================================
** UTILITY AND TEST ENTRIES
** ========================================================================== */

/*
** perms - writes into listing (a buffer of at least 1024 bytes) a blank
** followed by all permutations of 1..n, one per line in the order of Heap's
** method, numbers separated by blanks and each line ended by a line feed
** (n = 3: " 1 2 3\n2 1 3\n3 1 2\n1 3 2\n2 3 1\n3 2 1\n"). Only the lines that
** fit in 1024 bytes with the terminating NUL are written, so n >= 5 gives the
** first lines of its listing; n of 0 or less gives a single blank.
*/
TARVIK_API int perms(const double* n, char* listing);

/*
** sumsq - out (10 doubles) = 0, 1, 4, ..., 81. The first argument is ignored.
*/
TARVIK_API int sumsq(const double* ignored, double* out);

/*
** product - out[i] = (in[i] * scale) * the generator selector, i < n; then
** adds 1 to the selector, so a freshly loaded library multiplies by 1 and
** leaves MT19937-64 selected. The console beep it sounds is silent here.
*/
TARVIK_API int product(double* out, const double* in, const double* n, const double* scale);

/*
** testfn - does nothing; lets a host check that the library loads.
*/
TARVIK_API int testfn(void);

#ifdef __cplusplus
}
#endif

#endif /* TARVIK_H */
