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

/*
** chisq_exact - the exact multinomial goodness-of-fit test: the total
** probability, under the k proportions, of every vector of k counts with the
** observed total n (the sum of the observed counts, truncated) whose
** chi-square statistic is at least the observed one less 1.4933e-8
** (sqrt(2.23e-16)). The order in which the categories are listed does not
** matter: they are searched in ascending order of proportion.
**
**   observed     k doubles, the observed counts
**   proportions  k doubles, the category probabilities (not written)
**   k            number of categories, 0 to 1000
**   results      out, 3 doubles:
**                  [0] the number of subtrees the search accepted whole (a
**                      measure of its work, for the categories in ascending
**                      order of proportion)
**                  [1] the exact p-value
**                  [2] the observed chi-square statistic (as chisq gives it)
**   time_budget  [0] the time limit in seconds; [1] written: the start ticks
**   status       out: 1, 7 or 8 as below; untouched on success
**   message      out: the message text, empty on success
**
** k = 0: the one empty vector; results (0, 1, 0), the 1 within the accuracy
** of the library's log-gamma (1 - 2e-11).
** Status 1: more than 1000 categories, "The number of elements - %d - exceeds
** %d." (k, 1000), or k below 0, "The number of categories - %d - is
** negative."; only the status and the message are written.
** Status 7: the time budget ran out; the search stops and the results hold
** the partial sums (they carry no meaning).
** Status 8: working storage could not be allocated.
** Proportions of 0 and negative or fractional counts are used as they are: a
** zero expected count makes the observed statistic infinite or NaN, the
** p-value 0, and the search long (it cannot prune).
*/
TARVIK_API int chisq_exact(const double* observed, const double* proportions, const double* k,
                           double* results, double* time_budget, double* status, char* message);

/*
** chisq_mc - the Monte Carlo goodness-of-fit test: draws `draws` multinomial
** vectors of n trials (the observed total, truncated) under the proportions
** (scaled to sum 1 for the draws, used as they are in the statistic) and
** counts those whose chi-square statistic is at least the observed one less
** 1.4933e-8.
**
**   observed, proportions, k   as chisq_exact
**   results      out, 2 doubles: [0] the estimated p-value, the extreme draws
**                over the draws (NaN for no draws); [1] the observed chi-square
**   draws        number of vectors to draw
**   seed         seed of both generators (see RANDOM GENERATORS)
**   time_budget, status, message   as chisq_exact
**
** Status 1: as chisq_exact. Status 7: the budget ran out before a draw; the
** results are not written. k = 0 makes every draw extreme.
*/
TARVIK_API int chisq_mc(const double* observed, const double* proportions, const double* k,
                        double* results, const double* draws, const double* seed,
                        double* time_budget, double* status, char* message);

/* ==========================================================================
** MANN-WHITNEY RANK-SUM TEST
** ==========================================================================
**
** The two samples are pooled (first, then second) and ranked with mid-ranks
** for ties, counted from 1. W is the sum of the ranks of the first sample,
** E = (N + 1) n1 / 2 its expected value (N = n1 + n2), and for a rank sum S
** of n1 pooled ranks the tails are
**   lower      S <= W + tol
**   upper      S >= W - tol
**   two-sided  |S - E| >= |W - E| - tol          (tol = 1.4933e-8)
** Ties enter only through the mid-ranks: no correction is made.
*/

/*
** mw_exact - the exact test: every choice of n1 of the N pooled ranks is one
** equally likely arrangement.
**
**   first, second  n1 and n2 doubles, the samples (NaN ranks last)
**   n1, n2         the sample sizes; N = n1 + n2 at most 1000
**   visit_all      1: every arrangement is counted singly; any other value
**                  (truncated): subtrees whose sums all lie below W, or all
**                  above, are counted at once. The results are the same
**                  either way.
**   results        out, 4 doubles: [0] W; [1] the lower-tail, [2] the
**                  upper-tail, [3] the two-sided proportion of arrangements
**   time_budget    [0] the time limit in seconds; [1] written: start ticks
**   status         out: 1, 7 or 8 as below; untouched on success
**   message        out: the message text, empty on success
**
** Status 1: a size below 0, "The number of elements - %d - is negative.".
** Status 8: N above 1000, "The number of elements - %f - exceeds %d." (N as
** a double, 1000); or working storage could not be allocated. On status 1 or
** 8 only the status and the message are written.
** Status 7: the time budget ran out; the results hold proportions of the
** partial tallies (they carry no meaning).
*/
TARVIK_API int mw_exact(const double* first, const double* second, const double* n1,
                        const double* n2, const double* visit_all, double* results,
                        double* time_budget, double* status, char* message);

/*
** mw_mc - the Monte Carlo test: draws `draws` random permutations of the N
** pooled ranks and takes the first n1 of each as the first sample.
**
**   first, second  the samples, as mw_exact
**   w              the observed W, used as given (pass the W of mw_exact)
**   n1, n2         the sample sizes; N at most 1000
**   ignored        not read
**   results        out, 4 doubles (an order other than mw_exact's): [0] the
**                  upper-tail, [1] the lower-tail, [2] the two-sided
**                  proportion of the draws (NaN for no draws); [3] w
**   draws          number of permutations to draw
**   seed           seed of both generators (see RANDOM GENERATORS)
**   time_budget, status, message   as mw_exact
**
** Status 1 and 8: as mw_exact. Status 7: the budget ran out before a draw;
** the results are not written.
*/
TARVIK_API int mw_mc(const double* first, const double* second, const double* w,
                     const double* n1, const double* n2, const double* ignored, double* results,
                     const double* draws, const double* seed, double* time_budget,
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
