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
** A Monte Carlo entry tests its budget before every draw. The exact searches
** of chisq_exact, mw_exact, kw_exact and friedman_exact test it at every step
** but read the clock only at the first test and then every few dozen to a
** thousand steps (a reading costs more than a step), so they stop within
** microseconds of the limit; a negative limit still fails the first test.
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
**                  [0] the number of partial vectors that a depth-first
**                      search over the categories in ascending order of
**                      proportion accepts whole (subtrees whose least
**                      completion still reaches the observed statistic); a
**                      measure of the problem. Exact below 2^53 (9.0e15),
**                      within rounding (some 15 digits) beyond.
**                  [1] the exact p-value
**                  [2] the observed chi-square statistic (as chisq gives it)
**   time_budget  [0] the time limit in seconds; [1] written: the start ticks
**   status       out: 1, 7 or 8 as below; untouched on success
**   message      out: the message text, empty on success
**
** How it is computed, and what it costs: the categories are placed one at a
** time and the partial vectors of each step are merged into states by the
** trials left and the partial statistic, each state settled whole (accepted
** or ruled out) where the bounds allow. Once the vectors of the remaining
** categories are few beside the states (or the next step would not fit in
** memory), those categories are walked once per bucket of states with the
** same trials left, and every state takes the sums of what it reaches. The
** answer is the one the depth-first enumeration gives: the same vectors
** counted and the same results[0], with the probabilities summed in another
** order (within 1e-9, relative). The work grows with the number of distinct
** partial statistics: few where proportions are equal or in small whole
** ratios, nearly one per partial vector where they share no ratios. On one
** core of a 2.2 GHz machine, with observed statistics near the usual
** critical values:
**   k = 12, n = 60     equal 2 ms; in ratios 1:2:3:4 5 ms
**   k = 20, n = 100    equal 8 ms; in ratios 1:2:3:4 17 ms
**   k = 6, n = 1000    equal 40 ms; distinct decimals 0.2 s; square roots
**                      of 1..6 (no common ratios) 0.3 s
**   k = 9, Benford's digits: n = 100 11 ms; n = 200 50 ms near p = 0.75,
**                      0.4 to 0.8 s near p = 0.3 to 0.003
**   proportions without common ratios (square roots of 1..k), vectors
**                      drawn under them: k = 10, n = 100 in 0.02 to 0.2 s;
**                      k = 12, n = 60 in 0.02 to 0.85 s; k = 14, n = 60 in
**                      0.3 to 7 s; k = 16, n = 50 in 2 to 6 s, depending
**                      on the observed vector
**   k = 20, n = 100, proportions without common ratios: more than 30 s near
**                      the usual critical values (no two partial statistics
**                      agree, so nothing merges)
**   k = 100, n = 100   equal 60 ms
** Working storage is sized by the search and held within 1 GiB: where the
** next step would pass it, the remaining categories are walked from the
** step held. A search whose walks would not fit either, and proportions of
** 0, negative or not finite, are served by the depth-first enumeration
** instead (as before: it answers or runs out of time). The clock is read
** about every 256 steps of the search.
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
** p-value 0, and the enumeration long (it cannot prune).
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
**                size, up to 20 attempts in all. The exact test (expected
**                0 or below, or a longer dimension of 2) only checks that
**                the block holds its fixed arrays (ln k! up to the total,
**                the totals and the path scratch, as the partition below
**                carves them): its node and past-path stores are sized by
**                need, so "LDKEY ..." and "LDSTP ..." come only from the
**                chi-square approximation, whose stores live in the block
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
**       allocation."; the working-memory ceiling of the exact test (see
**       Cost); "NROW must be less than or equal to LDTABL."; row
**       totals whose node keys pass 2147483647 ("The hash table key cannot
**       be computed ..."); a table total above 1073741822 ("The sum of
**       TABLE - %lld - exceeds 1073741822.")
**    9  "Insufficient workspace to solve Fisher Exact." after 20 attempts
**   99  not raised any more: the longest-path search keeps every state it
**       meets, so "Stack length exceeded in f3xact. ..." and "Bug in FEXACT:
**       gave negative key. \n" no longer occur
** observed and p_value are written only once the network starts; after an
** error within it they hold what it had reached and carry no meaning.
**
** Cost. The exact test walks the network with exact bounds on the rest of
** the table (the least cell sum by a flow, the greatest searched for only
** where a ceiling and a table's value leave a path undecided), the past
** paths of a node sorted and merged daughter by daughter (by length, over
** windows of lengths small enough for the cache), rows of equal open total
** taken once, and the completions of the last two columns listed once
** per node, against which the undecided paths of a node are settled after
** being merged; a square table is walked in the orientation whose totals
** are the more even (the cheaper one on evenly spread tables). Its
** stores take what the table needs, up to 1 GiB (beyond it: status 8, "The
** working memory needed - %llu MiB - exceeds the maximum of %llu MiB.  Job
** aborted\n"). A 2 x 2 table costs 1 to 3 microseconds; on this library's
** benchmark machine, 2 x 15 to 2 x 30 tables with N up to about 300 (or
** larger N with one sparse row), 3 x 8, 4 x 6 and 5 x 5 tables with N up to
** 100 answer within a second (5 x 5 with N = 100 spread evenly in about
** 0.6 s), 7 x 7 with N = 60 in about 0.75 s. Larger tables, above all dense
** ones with a p-value far from 0 or 1 (2 x 30 with N = 883 spread evenly,
** 3 x 20 with N = 300, 5 x 5 with N = 150, 7 x 7 with N = 100: the last three
** would need some 40, 16 and 42 seconds), hold too many pairs of a node's
** undecided past paths and its daughters, and meet the fixed 7 seconds
** (2 x 30 with N = 883 the memory ceiling soon after). The clock is read at
** the first daughter and then every few hundred steps. With the chi-square
** approximation (expected above 0, longer dimension 3 or more) the test keeps
** the original walk and its stores in the work block, as documented above.
*/
TARVIK_API int fexact(const double* nrow, const double* ncol, const double* table,
                      const double* ldtabl, const double* expected, const double* percent,
                      const double* minimum, double* observed, double* p_value,
                      const double* workspace, double* time_budget, const double* reserved,
                      double* status, char* message);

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
**      "The counts in row <i> add up to <s>; its total is <n>." (also of a
**      column): the table must lie in its own margins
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
**      "The working memory needed - <m> MiB - exceeds the maximum of 1024
**       MiB.  Job aborted\n" - the network (four doubles a node, about
**      c x min(b, N - b) nodes) or two neighbouring stages of open partial
**      tables would take more than 1 GiB; told before it is allocated
**      "Memory allocation failed.  Job aborted\n"
** Any margins the working memory holds are answered: C(N, b) past the range
** of a double is an ordinary table, and there is no limit on nodes, arcs or
** open partial tables beyond the 1 GiB.
**
** Cost. The network has a node for each count of row 1 placed so far, at each
** column; the walk goes through it column by column and keeps, at each node,
** the partial tables whose statistic can still fall on either side of x (with
** H = 1: of either two-sided boundary; those wholly between the boundaries
** can only end on the point and are settled there at once), merged where
** their statistics agree within the tolerance. The rest is settled at once.
** Work and storage are those open partial tables: at most two neighbouring
** columns of them are held. With integer scores (or scores on any common
** step), and with the chi-square of equal column totals (and of some
** others, such as 10, 20 and 30) and the usual expected counts, the
** statistics lie on a lattice and a node holds them in an array; otherwise
** in a sorted list, several times slower. Linear columns are walked by ascending score,
** chi-square columns by ascending total. Measured on one core (2.2 GHz, a
** shared machine) with equal column totals and row 1 rising from 30% to 70%
** across the columns, one-sided (H = 0) and two-sided (H = 1):
**      2 x 10,  N = 200:   chi-square 0.35 ms, linear 0.6 / 1.1 ms
**      2 x 30,  N = 900:   chi-square 10 ms, linear 24 / 69 ms
**      2 x 50,  N = 1500:  chi-square 32 ms, linear 0.15 / 0.56 s
**      2 x 200, N = 5000:  chi-square 0.52 s; linear one-sided 24 s in
**                          0.45 GiB (2.3e9 open partial tables: the
**                          statistic takes 250,000 values at each of 2500
**                          counts of row 1), two-sided 80 s in 0.9 GiB
**                          (5.0e9 in the two bands)
** Within a second: the chi-square of equal column totals up to 2 x 200 of
** 25 a column; the linear statistic with scores 1..c up to 2 x 50 of 30.
** With fixed column totals the linear statistic's work grows about as c^4.
** The chi-square of other unequal column totals has no lattice, and its
** distinct partial statistics multiply with every new total: with all totals distinct (20 to 31) 2 x 10 takes 1.3 s in
** 0.66 GiB and 2 x 11 needs 4.5 GiB, status 8; totals that repeat merge
** (2 x 11 of totals drawn from 20 to 40: 1.6 s in 0.8 GiB; five distinct
** totals, 2 x 12: 0.7 s in 0.4 GiB).
** The budget is tested before any work and then every 65536 partial tables
** or arcs touched, so a time-out is seen within about a millisecond.
*/
TARVIK_API int exact_ct(const double* coefficients, const double* observed, const double* row_count,
                        const double* c, const double* row_totals, const double* column_totals,
                        double* results, double* options, double* status, char* message);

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
** equally likely arrangement (tied values too: two choices that differ only
** in which tied values they take are two arrangements).
**
**   first, second  n1 and n2 doubles, the samples (NaN ranks last)
**   n1, n2         the sample sizes; N = n1 + n2 at most 1000
**   visit_all      1: every arrangement is visited singly (the reference,
**                  C(N, n1) steps: about 100 million a second); any other
**                  value (truncated): the tails are counted by rank sum
**                  without visiting arrangements. The results are the same
**                  either way: bit for bit while the counts stay below 2^53,
**                  within 1e-12 relative above.
**   results        out, 4 doubles: [0] W; [1] the lower-tail, [2] the
**                  upper-tail, [3] the two-sided proportion of arrangements
**   time_budget    [0] the time limit in seconds; [1] written: start ticks
**   status         out: 1, 7 or 8 as below; untouched on success
**   message        out: the message text, empty on success
**
** The counting works on doubled rank sums, which are whole numbers, and
** finds each tail's thresholds with the tests above. Its cost:
**   no ties    the generating polynomial of the Mann-Whitney count in
**              double-double arithmetic: min(n1, n2) passes over the sums on
**              W's side of E (the far side is never built): at most
**              min(n1, n2) n1 n2 additions and 2 MB; every N up to 1000
**              answers within a second (500 vs 500: about 0.06 s; 200 vs
**              200: 4 ms)
**   ties       subset counts of each half of the pooled values, paired at
**              the end: about N^4 / 96 additions and N^3 / 12 cells in the
**              worst case (fewer when the tied groups make the sums coarse);
**              about 0.5 s at 300 vs 300 (values 0..9 or nearly all
**              distinct), 4 s and 650 MB at 500 vs 500; within a second up
**              to about N = 700
** The counting reads the clock after every few million additions, so a
** time-out is seen within milliseconds. When the memory it needs would pass
** 1 GiB it leaves the answer to the walk with whole subtrees counted at once,
** which answers or times out as the walk does.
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
** KRUSKAL-WALLIS AND FRIEDMAN TESTS
**
** Values are ranked with mid-ranks (tied values share the mean of their
** ranks, counted from 1). For k groups of sizes n_g and rank sums R_g,
**   H = 12 / (N (N + 1)) sum R_g^2 / n_g - 3 (N + 1),
** divided by 1 - sum (t^3 - t) / (N^3 - N) over the groups of t > 1 tied
** values. For b blocks of k treatments with column rank sums R_i,
**   S = 12 / (b k (k + 1)) sum (R_i - b (k + 1) / 2)^2,
** or, when any block holds ties, (k - 1) sum (R_i - b (k + 1) / 2)^2 divided
** by (sum of the squared ranks - b k (k + 1)^2 / 4). A recomputed
** statistic counts as extreme when it reaches the observed one less
** sqrt(2.23e-16) (about 1.49e-8). Only the upper tail is counted. Data that
** carry no evidence - every value tied (Kruskal-Wallis, also no values at
** all), every block wholly tied (Friedman, also no blocks or at most one
** treatment) - give the statistic 0 and the p-value 1.
** ========================================================================== */

/*
** kw_exact - the exact Kruskal-Wallis test: the share of the N!/(n1! ... nk!)
** assignments of the N pooled values to k groups of the given sizes whose H
** reaches the observed one (every assignment of positions weighs the same,
** also with ties).
**
**   data         the N values, group after group (the n1 values of group 1
**                first); N is the sum of the group sizes
**   group_sizes  k counts n1 .. nk; a group of size 0 takes no part
**   k            number of groups, 1 to 1000 (with one group the p-value is 1)
**   ignored      not read (may be NULL)
**   results      out, 2 doubles: [0] the p-value, the share of assignments
**                whose H reaches the observed one; [1] the observed H
**   time_budget  [0] seconds allowed, [1] written with the start ticks; the
**                budget is tested before each state the count expands (the
**                clock itself is read at the first test and then every 1024
**                placements)
**   status, message  as described at the top
**
** Cost: the assignments are counted, not visited. The positions are placed
** in ascending rank, and the count keeps, for every reachable vector of the
** groups' (fill, doubled rank sum), how many assignments reach it; groups of
** equal size count as interchangeable, and a vector whose every completion
** falls on one side of the observed H is settled at once. Time and memory
** grow with the number of vectors left open, polynomially in the group sizes
** for a fixed k; ties make them fewer, more groups many more, and most are
** left where the groups truly differ (p-values of some 0.01 to 0.3). On the
** reference machine: three groups of 10 in 4-7 ms with ties and 25-75 ms
** without; four groups of 6 in 3-8 ms with ties and 0.1-1 s without; two
** groups of 50 in 3-17 ms; three groups of 15 in 7 ms with ties and 0.3-2 s
** without; five groups of 5 in 25 ms with ties and 5.5 s without. So within
** a second answer: two groups of up to about 100 values, three of up to
** about 12, four of up to 6, and more groups where the data have ties or the
** groups are small. The p-value is that of visiting every assignment: H is
** computed from the same rank sums by the same arithmetic, and the tallies
** are exact where the counts stay below 2^53 (beyond that they agree to
** 1e-12 relative; where they would pass the range of a double both are
** scaled alike). The working memory is some 30 bytes a vector (two layers
** of them); where it would pass 1 GiB the test falls back to visiting every
** assignment, which answers or times out as before.
**
** Statuses: 8 "The number of columns - %d - exceeds %d." for k > 1000 (the
** clock is not read); 1 for k < 1 ("The number of groups - 0 - is less than
** 1.", or the negative-size text); 1 "The number of elements in group <g> -
** <n> - is negative."; 8 "The number of elements - %d - exceeds %d." for
** N > 1000 (time_budget[1] has been written); 7 when the time ran out (the
** results then carry no meaning: what was settled so far, 0/0 when nothing
** was); 8 "Memory allocation failed.  Job aborted\n" where working memory
** cannot be had. Nothing recurses, so it runs on a small thread stack.
*/
TARVIK_API int kw_exact(const double* data, const double* group_sizes, const double* k,
                        const double* ignored, double* results, double* time_budget,
                        double* status, char* message);

/*
** kw_mc - the Kruskal-Wallis test by Monte Carlo: `draws` random
** permutations of the pooled ranks, dealt back to the groups in order.
**
**   data, group_sizes, k, ignored  as for kw_exact
**   results      out, 2 doubles: [0] the p-value, the share of the draws
**                made whose H reaches the observed one (the observed
**                arrangement is not added; 0 draws give 0/0, NaN); [1] the
**                observed H
**   draws        number of random permutations (none for 0 or less)
**   seed         seeds both generators (see RANDOM GENERATORS)
**   time_budget  as for kw_exact; tested before every draw
**   status, message  as described at the top
**
** Statuses as for kw_exact; the generators are seeded before the check on N. On a time-out
** (7) the drawing stops and the results come from the draws made.
*/
TARVIK_API int kw_mc(const double* data, const double* group_sizes, const double* k,
                     const double* ignored, double* results, const double* draws,
                     const double* seed, double* time_budget, double* status, char* message);

/*
** friedman_exact - the exact Friedman test for b blocks of k treatments:
** the share of the (k!)^b combinations of within-block rearrangements whose
** S reaches the observed one.
**
**   data         b x k values, block after block (the k values of block 1
**                first); each block is ranked on its own
**   table        k! rows of k entries, each row a permutation of 1..k
**                (positions within a block, from 1; entries are truncated),
**                every permutation once, in any order; not read when b is 0
**   b            number of blocks (0 or more)
**   k            number of treatments per block, 0 to 1000
**   ignored      not read (may be NULL)
**   results      out, 2 doubles: [0] the p-value, the share of combinations
**                whose S reaches the observed one; [1] the observed S
**   time_budget  [0] seconds allowed, [1] written with the start ticks
**                after the ranking; tested before each arrangement the
**                count adds (the clock itself is read at the first test and
**                then every 1024)
**   status, message  as described at the top
**
** Note the order: b and k stand third and fourth here, second and third in
** friedman_mc.
**
** Cost: the combinations are counted, not visited. Block after block, every
** distinct arrangement of the block's ranks is added to every reachable
** vector of doubled column sums, kept sorted (each block is rearranged by all
** k! permutations, so the count of a vector is the same for every order of
** its entries) with the number of combinations that reach it. Time grows as
** the number of sorted vectors times the arrangements of a block (at most
** k!, fewer with ties); the answer does not depend on the order of the
** table's rows, which serve only the fallback. On the reference machine:
** k = 3 with b = 30 in 1 ms, k = 4 with b = 12 in 3 ms, k = 5 with b = 6 in
** 2-9 ms (tied blocks no slower); k = 3 with b = 200 in 0.2 s, k = 4 with
** b = 40 in 0.3 s, k = 5 with b = 14 in 0.5 s, k = 6 with b = 6 in 0.5 s. So
** within a second answer k = 3 to about b = 250, k = 4 to about b = 45,
** k = 5 to about b = 15, k = 6 to b = 6 and k = 7 to b = 3. The p-value is
** that of visiting every combination: S is computed from the same column
** sums by the same arithmetic (its sum of squared deviations is exact in any
** order), and the tallies are exact where the counts stay below 2^53 (beyond
** that they agree to 1e-12 relative; where they would pass the range of a
** double both are scaled alike). The working memory is some 4 (k + 6) bytes
** a vector (two layers of them); where it would pass 1 GiB, or for b in the
** tens of millions, the test falls back to visiting every combination
** through the table, which answers or times out as before.
**
** Before any work the table is checked row by row, in full: a row that is
** not a permutation of 1..k, or that repeats an earlier row, is refused with
** status 1 ("Row <r> of the permutation table is not a permutation of 1 to
** <k>." / "Row <r> of the permutation table repeats an earlier row.", rows
** counted from 1); the check keeps one bit per permutation (k!/8 bytes,
** status 8 "Memory allocation failed.  Job aborted\n" where they cannot be
** had). A table with
** fewer than k! rows cannot be told apart from one followed by other memory:
** the caller must pass all k! rows. A table of k! rows of k doubles is too
** large for any memory from k = 19 on, so b >= 1 with k >= 19 is refused with
** status 8 ("The permutation table for 19 treatments - 19! rows - exceeds
** the addressable memory."). The number of rows the fallback uses is the
** whole number nearest to exp(ln Gamma(k + 1)) by the library's log-gamma,
** which is k! for every k up to 16.
**
** Other statuses: 8 "The number of elements - %f - exceeds %d." for
** k > 1000; 1 for a negative k or b ("The number of treatments - ..." /
** "The number of blocks - ... - is negative."); 7 when the time ran out (the
** results then carry no meaning, 0/0 when nothing was counted). The b x k
** storage is sized by the input; there is no limit on b or on b x k beyond
** memory (status 8 "Memory allocation failed.  Job aborted\n"), and nothing
** recurses.
*/
TARVIK_API int friedman_exact(const double* data, const double* table, const double* b,
                              const double* k, const double* ignored, double* results,
                              double* time_budget, double* status, char* message);

/*
** friedman_mc - the Friedman test by Monte Carlo: each draw shuffles the
** values of every block by a fresh random permutation, block after block,
** and recomputes S.
**
**   data         b x k values, block after block
**   b            number of blocks (0 or more)
**   k            number of treatments per block, 0 to 1000
**   ignored      not read (may be NULL)
**   results      out, 2 doubles: [0] the p-value, the share of the draws
**                made whose S reaches the observed one (0 draws give 0/0,
**                NaN); [1] the observed S
**   draws        number of random shuffles (none for 0 or less)
**   seed         seeds both generators (see RANDOM GENERATORS)
**   time_budget  as for friedman_exact, but written before the ranking;
**                tested before every draw
**   status, message  as described at the top
**
** Statuses as for friedman_exact (except those of the table). On a time-out (7) the drawing stops
** and the results come from the draws made. The b x k storage is sized by the
** input, with no limit beyond memory.
*/
TARVIK_API int friedman_mc(const double* data, const double* b, const double* k,
                           const double* ignored, double* results, const double* draws,
                           const double* seed, double* time_budget, double* status,
                           char* message);

/* ==========================================================================
** TWO-SAMPLE KOLMOGOROV-SMIRNOV TEST
** ========================================================================== */

/*
** psmirnov2x - the exact distribution of the two-sided two-sample Smirnov
** statistic D = max |F1 - F2| for samples of sizes m and n without ties.
**
**   d       the statistic value
**   m, n    the two sample sizes (counts; their order does not matter)
**   result  out: P(D < d) over the C(m + n, m) equally likely interleavings
**           of the two samples. D strictly below d, also when d is itself a
**           value that D takes, so 1 - result is the p-value P(D >= d) of an
**           observed d. d <= 0 gives 0, d > 1 gives 1, NaN gives NaN. An
**           empty sample gives 0 (1 when both are empty). Right for any sizes
**           in the count range: no intermediate value underflows; rounding
**           leaves a few 1e-15 at samples of a few thousand.
**
** No status, no time budget. The paths are walked only through the band of
** lattice points that keep D below d, one anti-diagonal at a time: time grows
** as the band's area, about 2 d m n points at half a nanosecond each, plus a
** few nanoseconds for each of the m + n diagonals (near the 5% point:
** m = n = 1000 in 0.07 ms, m = n = 5000 in 0.7 ms, m = n = 100000 in 60 ms).
** Memory grows as the band's width, 24 * (2 d m n / (m + n) + 3) bytes at
** most. NaN when that passes the library's working-memory ceiling of 1 GiB
** (d near 1 with both samples above about 45 million) or cannot be
** allocated. A negative m or n leaves result as it was.
*/
TARVIK_API int psmirnov2x(const double* d, const double* m, const double* n, double* result);

/*
** ks_mc - the Monte Carlo two-sample Kolmogorov-Smirnov test: the observed
** distance between the empirical distribution functions F1, F2 of the two
** samples, and the share of random splits of the pooled data into parts of the
** two sizes whose distance reaches it.
**
**   data         n1 + n2 doubles: the first sample, then the second
**   n1, n2       the sample sizes, at least 1 each
**   table        the distinct values of the pool, ascending (a doubles); the
**                distribution functions are evaluated at these values only,
**                so the table must be complete and sorted
**   a            number of table entries, 1..1000
**   alternative  1: D = max (F2 - F1); -1: D = max (F1 - F2); any other value:
**                D = max |F1 - F2|
**   results      out, 2 doubles: [0] p-value = splits with D >= Dobs - 1.49e-8
**                over the splits made (the observed split is not added; 0
**                draws give NaN); [1] Dobs
**   draws        number of random splits (none for 0 or less)
**   seed         seed of the generators
**   time_budget  [0] seconds allowed, [1] start ticks (written)
**   status, message  as above
**
** Statuses: 8 "The number of elements - 1001.000000 - exceeds 1000." for more
** than 1000 table entries (the clock is not read); 1 for a negative size,
** for an empty sample ("Sample 2 has no elements; each sample needs at least
** one.") and for an empty table ("The value table has no entries; it must
** list the distinct pooled values."); 8 for more than 2147483647 pooled values
** or when working storage cannot be allocated. The pool itself has no other
** limit: working storage is sized by n1 + n2. 7 when the time runs out: the
** draws stop and the results are written from the splits made.
*/
TARVIK_API int ks_mc(const double* data, const double* n1, const double* n2, const double* table,
                     const double* a, const double* alternative, double* results,
                     const double* draws, const double* seed, double* time_budget, double* status,
                     char* message);

/* ==========================================================================
** BROWN-MOOD MEDIAN TEST
** ========================================================================== */

/*
** mb_exact - the exact Brown-Mood median test for k groups. The N pooled
** observations are split at their grand median (the middle value, or the mean
** of the two middle values; NaN sorts last); per group a_j counts the
** observations above it, or at or above it when time_budget[2] is exactly 1.
** Given the group sizes and the total c of the a_j, the count vectors follow
** the multivariate hypergeometric distribution; the p-value is the
** probability of the vectors whose statistic
**   T = ((N - 1) N) / ((N - c) c) * sum_j ((a_j - c n_j) / N)^2 / n_j
** reaches the observed one (within 1.49e-8). T orders the vectors as the
** classical Brown-Mood statistic does, but its value differs from it and
** from the chi-square of mb_mc. An empty group contributes 0 to the sum.
**
**   data         the N observations, group after group
**   group_sizes  n_1 .. n_k (counts, none negative)
**   k            number of groups, 0..1000
**   ignored      not read
**   results      out, 2 doubles: [0] p-value, [1] the observed T. When c = 0
**                or c = N (all observations on one side of the median) there
**                is a single count vector: T = 0 and the p-value is 1.
**   time_budget  3 doubles: [0] seconds allowed, [1] start ticks (written),
**                [2] the median switch (1: at or above; otherwise above)
**   status, message  as above
**
** The tail is summed by a walk over the groups in order: partial vectors
** with the same count placed and running sums of the statistic's terms a
** few units in the last place apart are merged, each state carrying the
** interval of its sums (equal to the bit in a second pass, where a last
** group's test would split an interval), and bounds on what the remaining
** groups can add settle whole states at once, so every vector is counted or
** not exactly as the full enumeration counts it; the weights are summed in
** another order (with compensation, so that a long walk does not drift).
** Near p = 0.02, 10 groups of 20 answer in 1.3 ms and 10 groups of 100 in
** 50 ms. The work grows as the p-value shrinks (10 groups of 100: 0.15 s at
** p = 4e-5, 1.5 s at 3e-26, 5 s at 2e-67), with the groups and with the
** distinct partial sums, which unequal sizes multiply (near p = 0.1 to 0.6:
** 20 groups of 200 in 1.7 s, 50 groups of 100 in 4 s; 1000 groups of 1 to 3
** in 20 s; 200 groups of 1 to 10 run past a minute). Memory is sized by the
** input: tables of 24 bytes per group and count still to place, and 24
** bytes per state carried. Where that would pass the library's
** working-memory ceiling of 1 GiB the full enumeration answers instead, in
** the time left (it visits every vector and reads the clock at each:
** practical only for small problems). Where C(N, c)
** passes the double range (N above about 1030) every weight is scaled alike
** by theta^a (1 - theta)^(n - a), theta = c / N, so the p-value stays finite.
** T itself is about N in size while what tells the vectors apart shrinks as
** 1 / N^2: past a few thousand observations vectors whose T differ by less
** than the 1.49e-8 tolerance count as ties, which coarsens the p-value (two
** groups of 5000 with 2553 and 2447 above the median: 0.082, where ordering
** the vectors exactly gives 0.036).
**
** Statuses: 8 "The number of elements - 1001.000000 - exceeds 1000." for more
** than 1000 groups; 1 for a negative k or group size; 8 "The working memory
** needed - 1536 MiB - exceeds the maximum of 1024 MiB.  Job aborted\n" when
** the per-group terms (16 bytes per group and count up to min(c, n_j)) would
** pass the ceiling, and 8 when working storage cannot be allocated (there is
** no other limit on N). 7 when the time runs out: the search stops, and the
** results hold the observed T and a partial p-value, the weight settled so
** far (a lower bound, of no other meaning).
*/
TARVIK_API int mb_exact(const double* data, const double* group_sizes, const double* k,
                        const double* ignored, double* results, double* time_budget,
                        double* status, char* message);

/*
** mb_mc - the Monte Carlo Brown-Mood median test for k groups: Pearson's
** chi-square of the 2 x k table of the observations above (or at or above,
** by time_budget[2] as for mb_exact) the grand median and the rest, per
** group, and the share of random permutations of the pooled observations,
** dealt back to the groups in their sizes, whose chi-square reaches it. A
** cell whose expected count is 0 (an empty group, or no observation on one
** side of the median) contributes 0, so such data give a chi-square of 0 and
** a p-value of 1.
**
**   data         the N observations, group after group
**   group_sizes  n_1 .. n_k (counts, none negative)
**   k            number of groups, 0..1000
**   ignored      not read
**   results      out, 2 doubles: [0] p-value = draws with chi-square >=
**                observed - 1.49e-8 over the draws made (0 draws give NaN);
**                [1] the observed chi-square
**   draws        number of random permutations (none for 0 or less)
**   seed         seed of the generators
**   time_budget  3 doubles: [0] seconds allowed, [1] start ticks (written),
**                [2] the median switch
**   status, message  as above
**
** Statuses: 8 "The number of categories - 1001.000000 - exceeds 1000." for
** more than 1000 groups; 1 for a negative k or group size; 8 "The number of
** elements - 1001 - exceeds the maximum limit of 1000." for N above 1000 (the
** generators are already seeded then); 8 when working storage cannot be
** allocated. 7 when the time runs out before a draw: the results record is
** left as it was.
*/
TARVIK_API int mb_mc(const double* data, const double* group_sizes, const double* k,
                     const double* ignored, double* results, const double* draws,
                     const double* seed, double* time_budget, double* status, char* message);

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
** -1.995e-11, ln Gamma(0) and ln Gamma(+infinity) are
** +infinity, NaN gives NaN).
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
