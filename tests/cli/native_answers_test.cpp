// The host prints what the native interface gives: per family a table of
// cases, each a command line and the native call on the same data. The
// text shows the p-value to its six digits and the statistic to twelve;
// JSON holds them, and a Monte Carlo answer's interval and counts, at full
// precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "host_process.hpp"
#include "tarvik/api.h"

namespace tarvik::cli_test {
namespace {

using Args = std::vector<std::string>;
using nlohmann::json;
using Call = std::function<int(const tarvik_options*, tarvik_result*)>;
using Field = double tarvik_result::*;

// One comparison: args and options must describe the same request, since the test runs the host
// with the first and passes the second to call. A case that leaves out fields is checked on the
// common values only.
struct Case {
  std::string name;
  Args args;  // the command line, without --json
  tarvik_options options;
  Call call;
  // Fields of the command's JSON and the record's fields they show.
  std::vector<std::pair<std::string, Field>> fields = {};
};

// Builds the native side of a case. Fields not assigned here keep what tarvik_options_init gave
// them. The seed of 1 and the 10000 draws also serve the Monte Carlo cases whose command lines
// name neither, such as friedman_mc, so those cases pass only if the host falls back to the same
// seed.
tarvik_options options(int method, int alternative = TARVIK_TWO_SIDED, std::uint64_t seed = 1,
                       std::uint64_t draws = 10000) {
  tarvik_options o;
  tarvik_options_init(&o);
  o.method = method;
  o.alternative = alternative;
  o.time_limit = 60;
  o.draws = draws;
  o.seed = seed;
  return o;
}

constexpr int kExact = TARVIK_METHOD_EXACT;
constexpr int kMonteCarlo = TARVIK_METHOD_MONTE_CARLO;

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The value of a "label   value" line of the text output.
std::string text_field(const std::string& out, const std::string& label) {
  // At least two spaces must follow the label. That keeps "p value" from matching the "p value
  // interval" line, where a single space comes next. A missing label gives an empty string, which
  // no formatted number equals, so the comparison fails.
  std::smatch m;
  if (!std::regex_search(out, m, std::regex("(^|\n)" + label + "  +([^\n]*)\n"))) return "";
  return m[2];
}

// Two groups, or samples, as the native calls take them.
const std::vector<double> kGroupValues = {2.9, 3.0, 2.5, 2.6, 3.2, 3.8, 2.7, 4.0, 2.4,
                                          2.8, 3.4, 3.7, 2.2, 2.0, 1.9, 3.1, 2.3};
// Cuts the flat list above into consecutive groups: 5 + 4 + 8 = 17 values. The semicolons in
// kGroupsArg fall at the same places, and the two must change together.
const std::vector<std::size_t> kGroupSizes = {5, 4, 8};
const char* kGroupsArg = "2.9,3.0,2.5,2.6,3.2;3.8,2.7,4.0,2.4;2.8,3.4,3.7,2.2,2.0,1.9,3.1,2.3";
const std::vector<double> kX = {1.83, 0.50, 1.62, 2.48, 1.68, 1.88, 1.55, 3.06, 1.30};
const std::vector<double> kY = {0.878, 0.647, 0.598, 2.05, 1.06, 1.29, 1.06, 3.14, 1.29, 0.5};
const char* kXArg = "1.83,0.50,1.62,2.48,1.68,1.88,1.55,3.06,1.30";
const char* kYArg = "0.878,0.647,0.598,2.05,1.06,1.29,1.06,3.14,1.29,0.5";

// Builds the whole case table. The arrays are static because the calls keep only pointers to them
// and run long after this function has returned. The helper lambdas bind a data set and return a
// Call that still waits for the options and the record.
std::vector<Case> cases() {
  static const double dice[] = {5, 8, 9, 8, 10, 20};
  static const double props[] = {0.5, 0.3, 0.2};
  static const double counts[] = {7, 3, 0};
  static const double weights[] = {5, 3, 2};
  static const double two_by_two[] = {10, 2, 3, 15};
  static const double three_by_three[] = {2, 3, 4, 5, 6, 1, 1, 4, 7};
  // Two rows of four, stored row by row: the same table as "2,5,8,11;12,9,6,3" on the command
  // lines.
  static const double dose[] = {2, 5, 8, 11, 12, 9, 6, 3};
  // Six blocks of three, stored block by block, as the semicolons divide them in the friedman
  // command lines.
  static const double blocks[] = {1, 2, 3, 2, 3, 1, 1, 3, 2, 1, 2, 3, 3, 1, 2, 1, 3, 2};
  static const double scores[] = {0, 1, 2, 4};
  // Passed as the centre by every 2xc case, as none of their command lines names one.
  const double nan = std::nan("");
  // A null p goes with a command line that has no --proportions. The inner lambda copies the
  // pointers and the length, so it does not depend on this call's parameters.
  auto chisquare = [](const double* o, const double* p, std::size_t k) {
    return [=](const tarvik_options* opts, tarvik_result* r) {
      return tarvik_chisquare(o, p, k, opts, r);
    };
  };
  auto fisher = [](const double* t, std::size_t rows, std::size_t columns) {
    return [=](const tarvik_options* opts, tarvik_result* r) {
      return tarvik_fisher_exact(t, rows, columns, opts, r);
    };
  };
  // The table is fixed to dose, so the cases vary only the statistic, the scores and the centre.
  // Null scores go with a command line without --scores.
  auto table_2xc = [](int statistic, const double* s, double centre) {
    return [=](const tarvik_options* opts, tarvik_result* r) {
      return tarvik_table_2xc(dose, 4, statistic, s, centre, opts, r);
    };
  };
  const Call mannwhitneyu = [](const tarvik_options* opts, tarvik_result* r) {
    return tarvik_mannwhitneyu(kX.data(), kX.size(), kY.data(), kY.size(), opts, r);
  };
  const Call ks = [](const tarvik_options* opts, tarvik_result* r) {
    return tarvik_ks_2samp(kX.data(), kX.size(), kY.data(), kY.size(), opts, r);
  };
  const Call kruskal = [](const tarvik_options* opts, tarvik_result* r) {
    return tarvik_kruskal(kGroupValues.data(), kGroupSizes.data(), 3, opts, r);
  };
  const Call friedman = [](const tarvik_options* opts, tarvik_result* r) {
    return tarvik_friedman(blocks, 6, 3, opts, r);
  };
  // The ties argument mirrors the command line: TARVIK_TIES_ABOVE goes with --at-or-above,
  // TARVIK_TIES_BELOW with its absence.
  auto median = [](int ties) {
    return [=](const tarvik_options* opts, tarvik_result* r) {
      return tarvik_median_test(kGroupValues.data(), kGroupSizes.data(), 3, ties, nullptr, opts,
                                r);
    };
  };
  // Goes with --rescale: the weights 5, 3, 2 sum to 10, and divided by that sum they are the 0.5,
  // 0.3, 0.2 of the case before it.
  tarvik_options rescaled = options(kExact);
  rescaled.rescale_proportions = 1;
  // Matches kw_mc's flags one for one: seed 4, 3000 draws and a confidence of 0.9.
  tarvik_options confident = options(kMonteCarlo, TARVIK_TWO_SIDED, 4, 3000);
  confident.confidence_level = 0.9;
  const Args groups = {"--groups", kGroupsArg};
  const Args samples = {"--first", kXArg, "--second", kYArg};
  // Appends the shared data arguments to a command. The first list is taken by value, so groups
  // and samples can be reused from case to case.
  auto with = [](Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };

  // Each flag that changes the answer needs its twin in the options or the call. In mw_mc, "--seed
  // 3 --draws 5000" pairs with options(kMonteCarlo, TARVIK_TWO_SIDED, 3, 5000); changing one side
  // alone makes the host and the library answer different questions.
  return {
      {"chisq_exact", {"chisq-exact", "--observed", "5,8,9,8,10,20"}, options(kExact),
       chisquare(dice, nullptr, 6), {{"subtrees_accepted_whole", &tarvik_result::subtrees_accepted}}},
      {"chisq_exact_proportions",
       {"chisq-exact", "--observed", "7,3,0", "--proportions", "0.5,0.3,0.2"}, options(kExact),
       chisquare(counts, props, 3)},
      {"chisq_exact_rescaled",
       {"chisq-exact", "--observed", "7,3,0", "--proportions", "5,3,2", "--rescale"}, rescaled,
       chisquare(counts, weights, 3)},
      {"chisq_mc", {"chisq-mc", "--observed", "5,8,9,8,10,20", "--seed", "11"},
       options(kMonteCarlo, TARVIK_TWO_SIDED, 11), chisquare(dice, nullptr, 6)},
      {"fisher_2x2", {"fisher", "--table", "10,2;3,15"}, options(kExact), fisher(two_by_two, 2, 2),
       {{"table_probability", &tarvik_result::table_probability}}},
      {"fisher_2x2_less", {"fisher", "--table", "10,2;3,15", "--alternative", "less"},
       options(kExact, TARVIK_LESS), fisher(two_by_two, 2, 2)},
      {"fisher_2x2_greater", {"fisher", "--table", "10,2;3,15", "--alternative", "greater"},
       options(kExact, TARVIK_GREATER), fisher(two_by_two, 2, 2)},
      {"fisher_3x3", {"fisher", "--table", "2,3,4;5,6,1;1,4,7"}, options(kExact),
       fisher(three_by_three, 3, 3), {{"table_probability", &tarvik_result::table_probability}}},
      {"fisher_mc", {"fisher-mc", "--table", "2,3,4;5,6,1;1,4,7", "--seed", "5"},
       options(kMonteCarlo, TARVIK_TWO_SIDED, 5), fisher(three_by_three, 3, 3)},
      {"fisher_mc_less", {"fisher-mc", "--table", "10,2;3,15", "--alternative", "less"},
       options(kMonteCarlo, TARVIK_LESS), fisher(two_by_two, 2, 2)},
      {"table_2xc_chisq", {"exact-ct", "--table", "2,5,8,11;12,9,6,3"}, options(kExact),
       table_2xc(TARVIK_2XC_CHISQ, nullptr, nan),
       {{"below", &tarvik_result::probability_below},
        {"equal", &tarvik_result::probability_equal},
        {"above", &tarvik_result::probability_above}}},
      {"table_2xc_linear_two_sided",
       {"exact-ct", "--table", "2,5,8,11;12,9,6,3", "--statistic", "linear", "--two-sided"},
       options(kExact), table_2xc(TARVIK_2XC_LINEAR, nullptr, nan),
       {{"expectation", &tarvik_result::expectation}, {"centre", &tarvik_result::centre}}},
      {"table_2xc_linear_greater",
       {"exact-ct", "--table", "2,5,8,11;12,9,6,3", "--statistic", "linear", "--scores", "0,1,2,4",
        "--alternative", "greater"},
       options(kExact, TARVIK_GREATER), table_2xc(TARVIK_2XC_LINEAR, scores, nan)},
      {"table_2xc_linear_mc",
       {"exact-ct", "--table", "2,5,8,11;12,9,6,3", "--statistic", "linear", "--alternative", "less",
        "--method", "monte-carlo"},
       options(kMonteCarlo, TARVIK_LESS), table_2xc(TARVIK_2XC_LINEAR, nullptr, nan)},
      {"mw_exact", with({"mw-exact"}, samples), options(kExact), mannwhitneyu,
       {{"p_less", &tarvik_result::pvalue_less},
        {"p_greater", &tarvik_result::pvalue_greater},
        {"rank_sum", &tarvik_result::rank_sum},
        {"expectation", &tarvik_result::expectation}}},
      {"mw_exact_greater", with({"mw-exact", "--alternative", "greater"}, samples),
       options(kExact, TARVIK_GREATER), mannwhitneyu},
      {"mw_mc", with({"mw-mc", "--seed", "3", "--draws", "5000"}, samples),
       options(kMonteCarlo, TARVIK_TWO_SIDED, 3, 5000), mannwhitneyu,
       {{"p_less", &tarvik_result::pvalue_less}, {"p_greater", &tarvik_result::pvalue_greater}}},
      {"kw_exact", with({"kw-exact"}, groups), options(kExact), kruskal},
      {"kw_mc", with({"kw-mc", "--seed", "4", "--draws", "3000", "--pvalue-confidence", "0.9"}, groups),
       confident, kruskal},
      {"friedman_exact", {"friedman-exact", "--blocks", "1,2,3;2,3,1;1,3,2;1,2,3;3,1,2;1,3,2"},
       options(kExact), friedman},
      {"friedman_mc", {"friedman-mc", "--blocks", "1,2,3;2,3,1;1,3,2;1,2,3;3,1,2;1,3,2"},
       options(kMonteCarlo), friedman},
      {"ks_exact", with({"ks-exact"}, samples), options(kExact), ks},
      {"ks_exact_less", with({"ks-exact", "--alternative", "less"}, samples),
       options(kExact, TARVIK_LESS), ks},
      {"ks_exact_greater", with({"ks-exact", "--alternative", "greater"}, samples),
       options(kExact, TARVIK_GREATER), ks},
      {"ks_mc", with({"ks-mc", "--alternative", "greater", "--seed", "8"}, samples),
       options(kMonteCarlo, TARVIK_GREATER, 8), ks},
      {"median_exact", with({"median-exact"}, groups), options(kExact), median(TARVIK_TIES_BELOW),
       {{"median", &tarvik_result::median}, {"brown_mood_t", &tarvik_result::brown_mood_t}}},
      {"median_exact_at_or_above", with({"median-exact", "--at-or-above"}, groups), options(kExact),
       median(TARVIK_TIES_ABOVE)},
      {"median_mc", with({"median-mc", "--seed", "2"}, groups),
       options(kMonteCarlo, TARVIK_TWO_SIDED, 2), median(TARVIK_TIES_BELOW)},
  };
}

class HostPrintsTheNativeAnswer : public ::testing::TestWithParam<Case> {};

// Calls the library once for the expected record, then runs the host twice on the same command,
// with --json and without, and holds both outputs against that record. A failed native call or a
// nonzero exit stops the case, as nothing would be left to compare.
TEST_P(HostPrintsTheNativeAnswer, InTextAndJson) {
  const Case& c = GetParam();
  tarvik_result r;
  tarvik_result_init(&r);
  ASSERT_EQ(c.call(&c.options, &r), TARVIK_OK) << r.message;

  // The flag goes ahead of the subcommand, which is the first element of each case's args.
  Args json_args = {"--json"};
  json_args.insert(json_args.end(), c.args.begin(), c.args.end());
  const Outcome in_json = run_host(json_args);
  ASSERT_EQ(in_json.exit_code, 0) << in_json.err;
  const json j = json::parse(in_json.out);
  // Equality is exact, with no tolerance, so the JSON must carry enough digits for a double to
  // read back unchanged. For Monte Carlo cases it also needs the host's draws to repeat the native
  // ones.
  EXPECT_EQ(j.at("statistic").get<double>(), r.statistic);
  EXPECT_EQ(j.at("p_value").get<double>(), r.pvalue);
  // Taken from the record, so the checks follow the method the library reports, not the one the
  // case asked for.
  const bool drawn = r.method == TARVIK_METHOD_MONTE_CARLO;
  EXPECT_EQ(j.at("method"), drawn ? "monte-carlo" : "exact");
  // The key must be present exactly when the record's note is not empty.
  EXPECT_EQ(j.contains("note"), r.note[0] != '\0');
  if (drawn) {
    EXPECT_EQ(j.at("p_value_interval"), json::array({r.pvalue_low, r.pvalue_high}));
    EXPECT_EQ(j.at("draws").get<std::uint64_t>(), r.draws);
    EXPECT_EQ(j.at("exceedances").get<std::uint64_t>(), r.exceedances);
    EXPECT_EQ(j.at("p_value_confidence").get<double>(), r.confidence_level);
    // The seed is compared with what the case asked for; the values above it come from the record.
    EXPECT_EQ(j.at("seed").get<std::uint64_t>(), c.options.seed);
  } else {
    // An exact answer has no sampling error, so the keys that describe draws must be left out
    // altogether.
    EXPECT_FALSE(j.contains("p_value_interval"));
    EXPECT_FALSE(j.contains("draws"));
  }
  // The JSON key can differ from the member's name: subtrees_accepted_whole shows
  // subtrees_accepted.
  for (const auto& [key, field] : c.fields) EXPECT_EQ(j.at(key).get<double>(), r.*field) << key;

  // A separate process computes the answer again, so a Monte Carlo case matches here only if its
  // seed reproduces the same draws.
  const Outcome in_text = run_host(c.args);
  ASSERT_EQ(in_text.exit_code, 0) << in_text.err;
  // These compare strings, not numbers, so the digits, the rounding and any exponent must agree
  // with printf's.
  EXPECT_EQ(text_field(in_text.out, "p value"), formatted("%.6g", r.pvalue)) << in_text.out;
  EXPECT_EQ(text_field(in_text.out, "statistic"), formatted("%.12g", r.statistic));
  if (drawn) {
    // Both bounds share one line, low first, with a single space between them.
    EXPECT_EQ(text_field(in_text.out, "p value interval"),
              formatted("%.6g", r.pvalue_low) + " " + formatted("%.6g", r.pvalue_high));
  }
}

// GoogleTest puts this after the test's name, as in InTextAndJson/fisher_2x2. Case names must
// therefore be unique and use only letters, digits and underscores.
std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// Every entry of the table becomes a test of its own, so one family's failure does not hide the
// others and a single case can be run by filter.
INSTANTIATE_TEST_SUITE_P(EveryFamily, HostPrintsTheNativeAnswer, ::testing::ValuesIn(cases()),
                         case_name);

}  // namespace
}  // namespace tarvik::cli_test
