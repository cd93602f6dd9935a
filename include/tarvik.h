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
** FISHER'S EXACT TEST (NETWORK ALGORITHM)
** ========================================================================== */

/*
** fexact - Fisher's exact test for an nrow x ncol table of counts by the
** network algorithm: the probability of the observed table given its row and
** column totals, and the p-value, the total probability of all tables with
** those totals that are not more probable than the observed one. Sub-tables
** with large expected counts may be settled by a chi-square approximation
** instead of being enumerated.
**
**   nrow, ncol   the table's dimensions; nrow x ncol must not exceed 1000
**   table        the counts column by column: row i, column j (from 0) at
**                i + j * ldtabl; each count is truncated
**   ldtabl       leading dimension of table, at least nrow
**   expected     expected-count threshold: a cell of a sub-table is large
**                when its expected count reaches it; 0 or below computes the
**                exact p-value (no approximation)
**   percent      the approximation is used for a sub-table only if at least
**                this percentage of its cells are large (e.g. 80)
**   minimum      ... and only if its smallest expected count exceeds this
**                value (e.g. 1)
**   observed     out: the probability of the observed table. It includes the
**                factor exp(3.45254e-7) of the comparison tolerance, so a
**                single possible table gives slightly more than 1.
**   p_value      out: the p-value
**   workspace    size of the first work block in 4-byte units (e.g. 200000);
**                when it proves too small, the call retries with twice the
**                size, up to 20 attempts in all
**   time_budget  [0] the time limit in seconds, [1] receives the start ticks.
**                Independently of [0], a table whose longer dimension is 3 or
**                more stops after a little over 7 seconds (status 7,
**                "Maximum time exceeded").
**   reserved     not read
**   status       out: the status, written on success (0) too
**   message      out: the message, empty on success
**
** Returns 1 when a check of the table or of the workspace stopped the call
** (negative count, all counts zero, nrow > ldtabl, the work block could not
** be allocated), else 0. Every error text of the test (all but the cell
** limit and the negative sizes) is also written to standard output as
** "\n FEXACT error:\n <message>\n", including those of the attempts that
** were retried. Statuses:
**    1  "No elements of TABLE may  be negative", "All elements of TABLE are
**       zero.\n", "NCOL must be at least 2.\n"; a negative nrow, ncol or
**       workspace
**    7  the time limit ("Maximum time of %f seconds exceeded.  Job
**       aborted\n") or the fixed 7 seconds ("Maximum time exceeded")
**    8  more than 1000 cells ("The number of cells - %lld - exceeds 1000.",
**       only the status and message are written); "Maximum memory
**       allocation."; "NROW must be less than or equal to LDTABL."; row
**       totals whose node keys pass 2147483647 ("The hash table key cannot
**       be computed ..."); a table total above 1073741822 ("The sum of
**       TABLE - %lld - exceeds 1073741822.")
**    9  "Insufficient workspace to solve Fisher Exact." after 20 attempts
**   99  an internal limit of the longest-path search ("Stack length exceeded
**       in f3xact. ..." or "Bug in FEXACT: gave negative key. \n")
** observed and p_value are written only once the network starts; after an
** error within it they hold what it had reached and carry no meaning.
*/
TARVIK_API int fexact(const double* nrow, const double* ncol, const double* table,
                      const double* ldtabl, const double* expected, const double* percent,
                      const double* minimum, double* observed, double* p_value,
                      const double* workspace, double* time_budget, const double* reserved,
                      double* status, char* message);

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
