// Subcommands of the contingency-table family: the Monte Carlo Fisher test on
// an r x c table and the exact test on a 2 x c table.
#include <cmath>
#include <memory>
#include <numeric>

#include "data.hpp"
#include "host.hpp"
#include "table_input.hpp"

namespace tarvik::cli {
namespace {

void add_fisher_mc(Registry& registry) {
  struct Options {
    MonteCarloOptions monte_carlo;
    BudgetOption budget;
  };
  auto input = std::make_shared<TableInput>("\"3,1;1,3\"");
  auto in = std::make_shared<Options>();
  TestCommand command = timed_test(input, in->budget, true);
  command.run = [input, in](Host& host) {
    const Rows rows = input->read();
    in->monte_carlo.check();
    std::vector<double> cells;
    for (const auto& row : rows) cells.insert(cells.end(), row.begin(), row.end());
    const std::vector<double> r_totals = row_totals(rows), c_totals = column_totals(rows);
    const double r = static_cast<double>(rows.size());
    const double c = static_cast<double>(rows.front().size());
    host.prefer_seeded_generator();
    double results[2] = {0, 0};
    double budget[2] = {in->budget.seconds, 0};
    StatusSlot slot;
    TARVIK_ENTRY(host.library(), fisher_mc)
    (cells.data(), r_totals.data(), c_totals.data(), &r, &c, results, &in->monte_carlo.draws,
     &in->monte_carlo.seed, budget, &slot.status, slot.message.data());
    slot.check();
    Report report;
    report.add("test", std::string("Fisher, Monte Carlo"))
        .add("statistic", results[1])
        .add("p_value", Probability{results[0]});
    in->monte_carlo.add_to(report);
    report.add("rows", static_cast<std::int64_t>(rows.size()))
        .add("columns", static_cast<std::int64_t>(rows.front().size()))
        .add("total", std::accumulate(r_totals.begin(), r_totals.end(), 0.0));
    return report;
  };
  command.fields = [] {
    return std::vector<std::string>{"test", "statistic", "p_value", "draws",
                                    "seed", "rows",      "columns", "total"};
  };
  CLI::App* sub = registry.add_test(
      "fisher-mc", "Monte Carlo Fisher test on an r x c table",
      "Monte Carlo Fisher exact test of independence on an r x c table: the statistic is the "
      "probability of the observed table given its margins, the p-value the share of random "
      "tables with those margins that are no more probable",
      std::move(command));
  in->monte_carlo.add_to(sub);
  in->budget.add_to(sub);
}

void add_exact_ct(Registry& registry) {
  struct Input {
    std::string statistic = "chisq";
    std::string scores;
    bool two_sided = false;
    double centre = NAN;
    BudgetOption budget;

    std::string test_name() const {
      if (statistic == "chisq") return "2 x c table, exact (chi-square)";
      return two_sided ? "2 x c table, exact (linear, two-sided)" : "2 x c table, exact (linear)";
    }
  };
  auto input = std::make_shared<TableInput>("\"2,5,8;9,6,3\"");
  auto in = std::make_shared<Input>();
  TestCommand command = exact_search(input, in->budget, "");
  command.run = [input, in](Host& host) {
    Rows rows = input->read();
    if (rows.size() != 2 && rows.front().size() == 2) {
      Rows transposed(2);
      for (const auto& row : rows) {
        transposed[0].push_back(row[0]);
        transposed[1].push_back(row[1]);
      }
      rows = std::move(transposed);
    }
    if (rows.size() != 2) {
      throw UsageError("exact-ct needs a table of two rows (or two columns)");
    }
    for (const auto& row : rows) {
      for (double v : row) {
        if (v < 0) throw UsageError("counts must not be negative");
      }
    }
    const bool chisq = in->statistic == "chisq";
    if (chisq && (in->two_sided || !in->scores.empty() || !std::isnan(in->centre))) {
      throw UsageError("--two-sided, --scores and --centre go with --statistic linear");
    }

    std::vector<double> first = rows[0], totals = column_totals(rows);
    std::vector<double> scores;
    if (chisq) {
      // A column without observations has no expected counts; it adds
      // nothing to the statistic nor to the table's probability.
      std::vector<double> kept_first, kept_totals;
      for (std::size_t j = 0; j < totals.size(); ++j) {
        if (totals[j] > 0) {
          kept_first.push_back(first[j]);
          kept_totals.push_back(totals[j]);
        }
      }
      first = std::move(kept_first);
      totals = std::move(kept_totals);
      const double in_first = std::accumulate(first.begin(), first.end(), 0.0);
      const double in_all = std::accumulate(totals.begin(), totals.end(), 0.0);
      if (in_first == 0 || in_first == in_all) {
        throw UsageError("the chi-square needs observations in both rows");
      }
    } else if (!in->scores.empty()) {
      scores = parse_numbers(in->scores, "--scores");
      if (scores.size() != totals.size()) {
        throw UsageError(std::to_string(scores.size()) + " scores for " +
                         std::to_string(totals.size()) + " columns");
      }
    } else {
      for (std::size_t j = 0; j < totals.size(); ++j) scores.push_back(double(j + 1));
    }
    const double b = std::accumulate(first.begin(), first.end(), 0.0);
    const double n = std::accumulate(totals.begin(), totals.end(), 0.0);
    const std::size_t c = totals.size();

    // The entry takes the observed statistic, and for the chi-square the
    // expected counts, from its caller; its terms are summed in the same
    // order here.
    std::vector<double> coefficients;
    double observed = 0;
    double expectation = 0;
    if (chisq) {
      for (double t : totals) coefficients.push_back(b * t / n);
      for (double t : totals) coefficients.push_back((n - b) * t / n);
      for (std::size_t j = 0; j < c; ++j) {
        const double e1 = coefficients[j], e2 = coefficients[c + j];
        const double d2 = (totals[j] - first[j]) - e2, d1 = first[j] - e1;
        observed = observed + (d2 * d2 / e2 + d1 * d1 / e1);
      }
    } else {
      coefficients = scores;
      for (std::size_t j = 0; j < c; ++j) {
        observed = observed + first[j] * scores[j];
        expectation += scores[j] * totals[j];
      }
      expectation = expectation * b / n;
    }
    const double centre = std::isnan(in->centre) ? expectation : in->centre;

    const double row_count = 2, columns = static_cast<double>(c);
    const double row_totals_arg[2] = {b, n - b};
    double results[5] = {0, 0, 0, 0, 0};
    // Time limit, start ticks, three unused, statistic, centre, H.
    double options[8] = {in->budget.seconds, 0, 0, 0, 0, 0, centre, 0};
    options[5] = chisq ? 1.0 : 2.0;
    options[7] = in->two_sided ? 1.0 : 0.0;
    StatusSlot slot;
    TARVIK_ENTRY(host.library(), exact_ct)
    (coefficients.data(), &observed, &row_count, &columns, row_totals_arg, totals.data(), results,
     options, &slot.status, slot.message.data());
    slot.check();

    Report report;
    report.add("test", in->test_name()).add("statistic", observed);
    if (in->two_sided) {
      report.add("p_value", Probability{results[4]}).add("centre", centre);
    } else {
      report.add("p_value", Probability{results[3]})
          .add("below", Probability{results[0]})
          .add("equal", Probability{results[1]})
          .add("above", Probability{results[2]});
      if (!chisq) report.add("expectation", expectation);
    }
    report.add("columns", static_cast<std::int64_t>(c)).add("total", n);
    return report;
  };
  command.fields = [in] {
    std::vector<std::string> fields{"test", "statistic", "p_value"};
    if (in->two_sided) {
      fields.push_back("centre");
    } else {
      fields.insert(fields.end(), {"below", "equal", "above"});
      if (in->statistic != "chisq") fields.push_back("expectation");
    }
    fields.insert(fields.end(), {"columns", "total"});
    return fields;
  };
  CLI::App* sub = registry.add_test(
      "exact-ct", "Exact test on a 2 x c table: chi-square or linear statistic",
      "Exact test on a 2 x c table with both margins fixed, for Pearson's chi-square (upper tail) "
      "or a linear statistic sum x_j s_j of the first row's counts with column scores s_j "
      "(one-sided, or two-sided about a centre). The table has two rows, or two columns that are "
      "taken as its rows",
      std::move(command));
  sub->add_option("--statistic", in->statistic,
                  "chisq: Pearson's chi-square, p = P(T >= observed); columns without "
                  "observations are left out. linear: sum of the first row's counts times the "
                  "column scores, p = the smaller tail plus P(T = observed)")
      ->check(CLI::IsMember({"chisq", "linear"}))
      ->capture_default_str();
  sub->add_option("--scores", in->scores,
                  "Column scores of the linear statistic (default 1,2,...,c)");
  sub->add_flag("--two-sided", in->two_sided,
                "Linear statistic: p = P(|T - centre| >= |observed - centre|)");
  sub->add_option("--centre", in->centre,
                  "Centre of the two-sided test (default: the null expectation of T)");
  in->budget.add_to(sub);
}

}  // namespace

void register_contingency(Registry& registry) {
  add_fisher_mc(registry);
  add_exact_ct(registry);
}

}  // namespace tarvik::cli
