// The exact test on a 2 x c table, for Pearson's chi-square or a linear
// statistic, and its Monte Carlo version.
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>

#include "data.hpp"
#include "host.hpp"
#include "native_answer.hpp"
#include "table_input.hpp"

namespace tarvik::cli {
namespace {

// The options of one exact-ct command as the parser leaves them, shared by the run and fields
// functions. A NaN centre means none was given, and the scores stay text until a run knows how
// many columns to expect.
struct Statistic {
  std::string name = "chisq";
  std::string scores;
  bool two_sided = false;
  double centre = NAN;

  bool linear() const { return name == "linear"; }
  std::string test() const {
    return linear() ? "2 x c table (linear)" : "2 x c table (chi-square)";
  }
};

// The table as two rows; a table of two columns is taken as its rows.
Rows two_rows(Rows rows) {
  // A 2 x 2 table already has two rows and is left as it is. The three rows 2,9 and 5,6 and 8,3
  // become 2,5,8 and 9,6,3.
  if (rows.size() != 2 && !rows.empty() && rows.front().size() == 2) {
    Rows transposed(2);
    for (const auto& row : rows) {
      transposed[0].push_back(row[0]);
      transposed[1].push_back(row[1]);
    }
    rows = std::move(transposed);
  }
  if (rows.size() != 2) throw UsageError("exact-ct needs a table of two rows (or two columns)");
  return rows;
}

// The side of the test: as asked, two-sided when left out (the chi-square's
// one tail is its two-sided test), as the native interface and the Python
// package take it.
std::string side_of(const Statistic& s, const std::string& asked) {
  // Only a different side is a conflict; giving --two-sided along with --alternative two-sided
  // passes.
  if (s.two_sided && !asked.empty() && asked != "two-sided") {
    throw UsageError("--two-sided and --alternative " + asked + " disagree");
  }
  return asked.empty() ? "two-sided" : asked;
}

// NaN marks a probability the result does not carry; its field is then left out, not shown as a
// number.
void add_if_given(Report& report, const std::string& key, double probability) {
  if (!std::isnan(probability)) report.add(key, Probability{probability});
}

// Builds the command and registers it before any option is parsed. The input, statistic and
// options are therefore held by shared pointers that the two functions capture: parsing fills the
// objects later, and each run reads them then.
void add_exact_ct(Registry& registry) {
  auto input = std::make_shared<TableInput>("\"2,5,8;9,6,3\"");
  auto statistic = std::make_shared<Statistic>();
  TestCommand command = test_command(input, "exact");
  auto options = command.options;
  command.run = [input, statistic, options](Host& host) {
    const Rows rows = two_rows(input->read());
    const std::vector<double> cells = row_by_row(rows);
    const std::size_t c = rows.front().size();
    std::vector<double> scores;
    if (!statistic->scores.empty()) {
      scores = parse_numbers(statistic->scores, "--scores");
      // The native call takes a single length, c, for both the columns and the scores, so a
      // shorter list would be read past its end.
      if (scores.size() != c) {
        throw UsageError(std::to_string(scores.size()) + " scores for " + std::to_string(c) +
                         " columns");
      }
    }
    const bool linear = statistic->linear();
    // The resolved side goes into a copy, so the parsed options stay as they were for the next
    // line of a batch and for the fields function.
    TestOptions asked = *options;
    asked.alternative = side_of(*statistic, options->alternative);
    const auto table_2xc = TARVIK_ENTRY(host.library(), tarvik_table_2xc);
    const tarvik_result r = call_native(asked, [&](auto* o, auto* result) {
      // Without --scores a null pointer goes down, which stands for the default scores 1,2,...,c.
      return table_2xc(data_of(cells), c, linear ? TARVIK_2XC_LINEAR : TARVIK_2XC_CHISQ,
                       scores.empty() ? nullptr : scores.data(), statistic->centre, o, result);
    });

    Report report = answer_head(statistic->test(), r, host);
    if (linear) report.add("alternative", asked.alternative);
    add_if_given(report, "below", r.probability_below);
    add_if_given(report, "equal", r.probability_equal);
    add_if_given(report, "above", r.probability_above);
    if (linear) report.add("expectation", r.expectation);
    if (!std::isnan(r.centre)) report.add("centre", r.centre);
    report.add("columns", static_cast<std::int64_t>(c))
        .add("total", std::accumulate(cells.begin(), cells.end(), 0.0));
    // The sum above starts from 0.0 and not 0, since accumulate takes its type from the start
    // value and an int would cut fractions.
    add_answer_tail(report, r, asked);
    return report;
  };
  // Names the fields of the report from the options alone, before a table is read. It must cover
  // whatever the run function adds, as RowFormat::tail throws for a field outside its list; a
  // field added there needs its name here. A two-sided linear test gives alternative, expectation,
  // centre, columns, total; the chi-square gives below, equal, above, columns, total.
  command.fields = [statistic, options] {
    std::vector<std::string> own;
    if (statistic->linear()) own.push_back("alternative");
    // The run function goes by which results are NaN, this one by the side asked, so the two must
    // agree.
    const bool centred =
        statistic->linear() && side_of(*statistic, options->alternative) == "two-sided";
    if (!centred) own.insert(own.end(), {"below", "equal", "above"});
    if (statistic->linear()) own.push_back("expectation");
    if (centred) own.push_back("centre");
    own.insert(own.end(), {"columns", "total"});
    return answer_fields(*options, own);
  };
  CLI::App* sub = registry.add_test(
      "exact-ct", "Exact test on a 2 x c table: chi-square or linear statistic",
      "Exact test on a 2 x c table with both margins fixed, for Pearson's chi-square (upper "
      "tail; columns without observations are left out) or a linear statistic T = sum x_j s_j "
      "of the first row's counts with column scores s_j, a test for trend. The table has two "
      "rows, or two columns that are taken as its rows. Below, equal and above are P(T below the "
      "observed value), P(T equal to it) and P(T above it), exact and one-sided.",
      std::move(command));
  // The check admits these two names only, so whatever is not linear is the chi-square.
  sub->add_option("--statistic", statistic->name,
                  "chisq: Pearson's chi-square, p = P(T >= observed). linear: sum of the first "
                  "row's counts times the column scores")
      ->check(CLI::IsMember({"chisq", "linear"}))
      ->capture_default_str();
  sub->add_option("--scores", statistic->scores,
                  "Column scores of the linear statistic (default 1,2,...,c)");
  // No default is captured here: the empty string tells side_of that the side was left out.
  sub->add_option("--alternative", options->alternative,
                  "Linear statistic: greater P(T >= observed), less P(T <= observed), two-sided "
                  "(the default) P(|T - centre| >= |observed - centre|)")
      ->check(CLI::IsMember({"two-sided", "less", "greater"}));
  sub->add_flag("--two-sided", statistic->two_sided, "The same as --alternative two-sided");
  sub->add_option("--centre", statistic->centre,
                  "Centre of the two-sided test (default: the null expectation of T)");
  // The command has been moved away by now; this pointer was copied from it earlier and still
  // reaches the same options.
  options->add_to(sub);
}

}  // namespace

void register_contingency(Registry& registry) { add_exact_ct(registry); }

}  // namespace tarvik::cli
