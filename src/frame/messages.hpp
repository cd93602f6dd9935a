// The status codes and message formats of the library, in one place. Texts are
// part of the interface: hosts match on them, so they stay exactly as they are.
#pragma once

#include <cstddef>

namespace tarvik::frame {

// The size of every message buffer, its terminating NUL included.
inline constexpr std::size_t kMessageSize = 1024;

// Status codes, as doubles in the caller's status argument.
inline constexpr double kStatusOk = 0;
inline constexpr double kStatusInvalid = 1;
inline constexpr double kStatusTime = 7;
inline constexpr double kStatusLimit = 8;
inline constexpr double kStatusWorkspace = 9;
inline constexpr double kStatusInternal = 99;

// The element limit shared by most entries.
inline constexpr int kElementLimit = 1000;

namespace msg {

// --- Limits ------------------------------------------------------------------
inline constexpr char kElementsExceed[] = "The number of elements - %d - exceeds %d.";
// The same text for a count formed in 64 bits (a sum or product of sizes), so a
// total past the 32-bit range is shown as it is rather than wrapped.
inline constexpr char kElementsExceedWide[] = "The number of elements - %lld - exceeds %d.";
inline constexpr char kElementsExceedAsDouble[] = "The number of elements - %f - exceeds %d.";
inline constexpr char kElementsExceedPermitted[] =
    "The number of elements - %d - exceeds the maximum permitted (%d).";
inline constexpr char kElementsExceedLimit[] =
    "The number of elements - %d - exceeds the maximum limit of %d.";
inline constexpr char kElementsExceedPermittedWide[] =
    "The number of elements - %lld - exceeds the maximum permitted (%d).";
inline constexpr char kElementsExceedLimitWide[] =
    "The number of elements - %lld - exceeds the maximum limit of %d.";
inline constexpr char kCellsExceed[] = "The number of cells - %d - exceeds %d.";
inline constexpr char kCellsExceedWide[] = "The number of cells - %lld - exceeds %d.";
inline constexpr char kColumnsExceed[] = "The number of columns - %d - exceeds %d.";
inline constexpr char kCategoriesExceedAsDouble[] = "The number of categories - %f - exceeds %d.";

// --- Time budget -------------------------------------------------------------
inline constexpr char kTimeExceeded[] = "Maximum time of %f seconds exceeded.  Job aborted\n";
inline constexpr char kFexactTimeExceeded[] = "Maximum time exceeded";

// --- Fisher's exact test (printed as "\n FEXACT error:\n %s\n") -------------
inline constexpr char kFexactNegative[] = "No elements of TABLE may  be negative";
inline constexpr char kFexactAllZero[] = "All elements of TABLE are zero.\n";
inline constexpr char kFexactNcol[] = "NCOL must be at least 2.\n";
inline constexpr char kFexactMemory[] = "Maximum memory allocation.";
inline constexpr char kFexactLdtabl[] = "NROW must be less than or equal to LDTABL.";
inline constexpr char kFexactHashKey[] =
    "The hash table key cannot be computed because the largest key\n"
    "is larger than the largest representable int.\n"
    "The algorithm cannot proceed.\n"
    "Reduce the problem size or use another algorithm.";
inline constexpr char kFexactOutOfWorkspace[] = "Out of workspace.";
inline constexpr char kFexactLdkey[] =
    "LDKEY is too small for this problem.\nTry increasing the size of the workspace.";
inline constexpr char kFexactLdstp[] =
    "LDSTP is too small for this problem.\nTry increasing the size of the workspace.";
inline constexpr char kFexactShortestPath[] = "Error in shortest path\n";
inline constexpr char kFexactLongestPath[] = "Error in longest path\n";
inline constexpr char kFexactInsufficient[] = "Insufficient workspace to solve Fisher Exact.";
inline constexpr char kFexactStackLength[] =
    "Stack length exceeded in f3xact.\nThis problem should not occur.";
inline constexpr char kFexactNegativeKey[] = "Bug in FEXACT: gave negative key. \n";
inline constexpr char kFexactNeverOccur[] = "This should never occur.";
inline constexpr char kFexactPrintFormat[] = "\n FEXACT error:\n %s\n";
// A table whose total would not fit the log-factorial table of any work block
// (2 x total + 2 units must stay within 32 bits).
inline constexpr char kFexactTotalExceeds[] = "The sum of TABLE - %lld - exceeds %d.";
inline constexpr int kFexactTotalLimit = 1073741822;

// --- Exact 2 x c test --------------------------------------------------------
inline constexpr char kNodeStackExceeded[] = "Node stacksize exceeds maximum size: %d.  Job aborted\n";
inline constexpr char kArcStackExceeded[] = "Arc stacksize exceeds maximum size: %d.  Job aborted\n";
inline constexpr char kMemorySpaceExceeded[] = "Memory space exceeded.  Job aborted\n";

// --- Kolmogorov-Smirnov test -------------------------------------------------
// A sample without values has no distribution function.
inline constexpr char kSampleEmpty[] = "Sample %d has no elements; each sample needs at least one.";
inline constexpr char kValueTableEmpty[] =
    "The value table has no entries; it must list the distinct pooled values.";


// --- Kruskal-Wallis and Friedman tests ---------------------------------------
// A group size below zero, for refuse_negative: "elements in group <g>".
inline constexpr char kElementsInGroup[] = "elements in group %d";
inline constexpr char kPermutationRowInvalid[] =
    "Row %llu of the permutation table is not a permutation of 1 to %d.";
inline constexpr char kPermutationRowRepeated[] =
    "Row %llu of the permutation table repeats an earlier row.";
inline constexpr char kPermutationTableTooLarge[] =
    "The permutation table for %d treatments - %d! rows - exceeds the addressable memory.";

// --- Contingency tables: input that admits no table ------------------------
// Rows and columns are numbered from 1.
inline constexpr char kRowsExceed[] = "The number of rows - %d - exceeds %d.";
inline constexpr char kNegativeCell[] = "The count in row %d, column %d - %d - is negative.";
inline constexpr char kNegativeRowTotal[] = "The total of row %d - %d - is negative.";
inline constexpr char kNegativeColumnTotal[] = "The total of column %d - %d - is negative.";
inline constexpr char kTotalsDisagree[] =
    "The column totals add up to %lld, the row totals to %lld; they must agree.";
inline constexpr char kRowCountsDisagree[] = "The counts in row %d add up to %lld; its total is %d.";
inline constexpr char kColumnCountsDisagree[] =
    "The counts in column %d add up to %lld; its total is %d.";
inline constexpr char kRowTotalExceedsColumns[] =
    "The total of row 1 - %d - exceeds the sum of the column totals (%lld).";
inline constexpr char kStatisticOption[] =
    "The statistic option - %d - must be 1 (chi-square) or 2 (linear).";
inline constexpr char kTermNotFinite[] =
    "The statistic of column %d is not a finite number for %d in row 1: expected counts must be "
    "positive and scores finite.";
inline constexpr char kTableWeightOverflow[] =
    "The number of tables, C(%lld, %d), exceeds the range of a double.  Job aborted\n";

// --- Refusals of input that cannot be served ---------------------------------
// A size below zero; %s names what is counted ("elements", "categories", ...).
inline constexpr char kNegativeSize[] = "The number of %s - %lld - is negative.";
// A size below the least the test can serve.
inline constexpr char kSizeTooSmall[] = "The number of %s - %d - is less than %d.";
// Working storage for the call could not be obtained.
inline constexpr char kOutOfMemory[] = "Memory allocation failed.  Job aborted\n";

}  // namespace msg
}  // namespace tarvik::frame
