// The conventions every reporting entry shares, checked across all of them:
// a limit error writes only the status and the message, a negative time
// limit fails the first check, and a success delivers the empty message and
// leaves the caller's status alone (fexact and exact_ct store 0).
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "support/library.hpp"
#include "tarvik.h"

namespace {

using tarvik::testing::StatusArgs;

// One call of an entry: `size` is either an ordinary size or one past the
// entry's limit; `budget` the time limit.
struct Call {
  std::array<double, 8> results;
  // Slot 0 holds the time limit and slot 1 receives the start ticks. The exact_ct case also sets
  // slot 5, so two slots would not do.
  std::array<double, 8> budget;
  StatusArgs args;
};

// A row of the table that the tests loop over. The tests stay free of entry names because the two
// points where entries differ, the limit status and whether success stores 0, are data here.
struct Entry {
  const char* name;
  bool stores_success;  // stores status 0 on success
  double limit_status;  // status of the limit error
  std::function<void(Call&, bool over_limit)> run;
};

// Backs the enlarged arguments of the cases that swap them when over the limit. The largest shape
// is 2 x 1001 = 2002 expected counts for exact_ct, so 5000 values cover every case.
const std::vector<double> kZeros(5000, 0.0);
const std::vector<double> kTable2x2 = {3, 1, 1, 3};
const std::vector<double> kPerm2 = {1, 2, 2, 1};

// Each lambda copies the pointer z, which stays valid because kZeros lives until the program ends.
// The entries take scalars by address, so the lambda's locals hold them until the call returns.
std::vector<Entry> entries() {
  const double* z = kZeros.data();
  return {
      {"chisq_exact", false, 1,
       [=](Call& c, bool over) {
         const double obs[] = {1, 2}, p[] = {0.5, 0.5};
         const double k = over ? 1001 : 2;
         chisq_exact(over ? z : obs, over ? z : p, &k, c.results.data(), c.budget.data(),
                     &c.args.status, c.args.message.data());
       }},
      {"chisq_mc", false, 1,
       [=](Call& c, bool over) {
         const double obs[] = {1, 2}, p[] = {0.5, 0.5}, draws = 10, seed = 1;
         const double k = over ? 1001 : 2;
         chisq_mc(over ? z : obs, over ? z : p, &k, c.results.data(), &draws, &seed,
                  c.budget.data(), &c.args.status, c.args.message.data());
       }},
      {"fexact", true, 8,
       [=](Call& c, bool over) {
         // Neither 7 nor 143 is large, but 7 x 143 = 1001 cells. The table goes in column by
         // column, so the leading dimension equals the row count.
         const double nrow = over ? 7 : 2, ncol = over ? 143 : 2, ld = nrow;
         const double expect = 0, percnt = 80, emin = 1, work = 200000;
         fexact(&nrow, &ncol, over ? z : kTable2x2.data(), &ld, &expect, &percnt, &emin,
                &c.results[0], &c.results[1], &work, c.budget.data(), nullptr, &c.args.status,
                c.args.message.data());
       }},
      {"fisher_mc", false, 8,
       [=](Call& c, bool over) {
         const double rows[] = {4, 4}, cols[] = {4, 4}, draws = 10, seed = 1;
         const double r = over ? 7 : 2, cc = over ? 143 : 2;
         fisher_mc(over ? z : kTable2x2.data(), over ? z : rows, over ? z : cols, &r, &cc,
                   c.results.data(), &draws, &seed, c.budget.data(), &c.args.status,
                   c.args.message.data());
       }},
      {"exact_ct", true, 8,
       [=](Call& c, bool over) {
         const double expected[] = {2, 2, 2, 2}, x = 2, row_count = 2, rows[] = {4, 4};
         const double cols[] = {4, 4};
         const double columns = over ? 1001 : 2;
         c.budget[5] = 1;  // chi-square
         exact_ct(over ? z : expected, &x, &row_count, &columns, rows, over ? z : cols,
                  c.results.data(), c.budget.data(), &c.args.status, c.args.message.data());
       }},
      {"mw_exact", false, 8,
       [=](Call& c, bool over) {
         const double x[] = {1, 2}, y[] = {3, 4}, bulk = 1;
         // The samples are 501 + 500 = 1001 values together, though neither passes 501 alone.
         const double n1 = over ? 501 : 2, n2 = over ? 500 : 2;
         mw_exact(over ? z : x, over ? z : y, &n1, &n2, &bulk, c.results.data(), c.budget.data(),
                  &c.args.status, c.args.message.data());
       }},
      {"mw_mc", false, 8,
       [=](Call& c, bool over) {
         const double x[] = {1, 2}, y[] = {3, 4}, w = 3, draws = 10, seed = 1;
         const double n1 = over ? 501 : 2, n2 = over ? 500 : 2;
         mw_mc(over ? z : x, over ? z : y, &w, &n1, &n2, nullptr, c.results.data(), &draws, &seed,
               c.budget.data(), &c.args.status, c.args.message.data());
       }},
      {"kw_exact", false, 8,
       [=](Call& c, bool over) {
         const double data[] = {1, 2, 3, 4}, sizes[] = {2, 2};
         // data keeps its four values even for 1001 groups; the sizes are then all zero, so they
         // claim no observations.
         const double k = over ? 1001 : 2;
         kw_exact(data, over ? z : sizes, &k, nullptr, c.results.data(), c.budget.data(),
                  &c.args.status, c.args.message.data());
       }},
      {"kw_mc", false, 8,
       [=](Call& c, bool over) {
         const double data[] = {1, 2, 3, 4}, sizes[] = {2, 2}, draws = 10, seed = 1;
         const double k = over ? 1001 : 2;
         kw_mc(data, over ? z : sizes, &k, nullptr, c.results.data(), &draws, &seed,
               c.budget.data(), &c.args.status, c.args.message.data());
       }},
      {"friedman_exact", false, 8,
       [=](Call& c, bool over) {
         const double data[] = {1, 2, 1, 2}, b = 2;
         // Neither data nor kPerm2 grows with k, so the over-limit call relies on a refusal before
         // 2 x 1001 values are read.
         const double k = over ? 1001 : 2;
         friedman_exact(data, kPerm2.data(), &b, &k, nullptr, c.results.data(), c.budget.data(),
                        &c.args.status, c.args.message.data());
       }},
      {"friedman_mc", false, 8,
       [=](Call& c, bool over) {
         const double data[] = {1, 2, 1, 2}, b = 2, draws = 10, seed = 1;
         const double k = over ? 1001 : 2;
         friedman_mc(data, &b, &k, nullptr, c.results.data(), &draws, &seed, c.budget.data(),
                     &c.args.status, c.args.message.data());
       }},
      {"ks_mc", false, 8,
       [=](Call& c, bool over) {
         // n is passed twice, as both sample sizes, so data is 2 + 2 values; a is the length of
         // table, the argument that goes over.
         const double data[] = {1, 2, 3, 4}, n = 2, table[] = {1, 2, 3, 4}, alt = 0;
         const double draws = 10, seed = 1;
         const double a = over ? 1001 : 4;
         ks_mc(data, &n, &n, over ? z : table, &a, &alt, c.results.data(), &draws, &seed,
               c.budget.data(), &c.args.status, c.args.message.data());
       }},
      {"mb_exact", false, 8,
       [=](Call& c, bool over) {
         const double data[] = {1, 2, 3, 4}, sizes[] = {2, 2};
         const double k = over ? 1001 : 2;
         mb_exact(data, over ? z : sizes, &k, nullptr, c.results.data(), c.budget.data(),
                  &c.args.status, c.args.message.data());
       }},
      {"mb_mc", false, 8,
       [=](Call& c, bool over) {
         const double data[] = {1, 2, 3, 4}, sizes[] = {2, 2}, draws = 10, seed = 1;
         const double k = over ? 1001 : 2;
         mb_mc(data, over ? z : sizes, &k, nullptr, c.results.data(), &draws, &seed,
               c.budget.data(), &c.args.status, c.args.message.data());
       }},
  };
}

// Presets values that a call's writes would replace: -1 in the results shows an untouched slot,
// and -1 for the start ticks lets a recorded tick count, which is 0 or more, be told apart.
Call fresh_call(double limit) {
  Call c;
  c.results.fill(-1);
  c.budget.fill(0);
  c.budget[0] = limit;
  c.budget[1] = -1;
  return c;
}

TEST(Conventions, LimitErrorWritesOnlyStatusAndMessage) {
  for (const Entry& e : entries()) {
    SCOPED_TRACE(e.name);
    Call c = fresh_call(100);
    e.run(c, /*over_limit=*/true);
    EXPECT_EQ(c.args.status, e.limit_status);
    EXPECT_NE(c.args.text().find(" exceeds "), std::string::npos) << c.args.text();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.results[i], -1) << "result " << i;
  }
}

// Elapsed time cannot be below zero, so a limit of -1 is already passed at the first look at the
// clock, however small the problem.
TEST(Conventions, NegativeTimeLimitFailsTheFirstCheck) {
  // regex_match needs the whole text to fit, so the two blanks, the six decimals and the closing
  // newline are all part of what is checked.
  const std::regex timeout("Maximum time of [0-9]+\\.[0-9]{6} seconds exceeded\\.  Job aborted\n");
  for (const Entry& e : entries()) {
    SCOPED_TRACE(e.name);
    Call c = fresh_call(-1);
    e.run(c, false);
    EXPECT_EQ(c.args.status, 7);
    EXPECT_TRUE(std::regex_match(c.args.text(), timeout)) << c.args.text();
    EXPECT_GE(c.budget[1], 0);  // the start ticks were recorded
  }
}

TEST(Conventions, SuccessAfterAnErrorDeliversTheEmptyMessage) {
  for (const Entry& e : entries()) {
    SCOPED_TRACE(e.name);
    // The failed call has its own Call, so a leftover message could reach the second call only
    // through the library's own state.
    Call failed = fresh_call(-1);
    e.run(failed, false);
    Call c = fresh_call(100);
    // 42 differs from 0 and from the statuses 1, 7 and 8 expected above, so finding it again shows
    // that success wrote nothing there.
    c.args.status = 42;
    e.run(c, false);
    EXPECT_EQ(c.args.text(), "");
    EXPECT_EQ(c.args.status, e.stores_success ? 0 : 42);
  }
}

}  // namespace
