// Subcommands of the two-sample Kolmogorov-Smirnov family.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

#include "data.hpp"
#include "grouped.hpp"
#include "host.hpp"

namespace tarvik::cli {
namespace {

// The samples of both commands; the table of distinct values wants no NaN.
struct TwoSamples : TwoSampleInput {
  void read_checked(std::vector<double>& x, std::vector<double>& y) const {
    read(x, y);
    if (x.empty() || y.empty()) throw UsageError("each sample needs at least one value");
    for (const auto* sample : {&x, &y}) {
      for (double v : *sample) {
        if (std::isnan(v)) throw UsageError("the samples must not contain NaN");
      }
    }
  }
};

std::vector<double> distinct_values(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// The observed two-sided D, exactly: m n D is the largest |i n - j m| over
// the pooled values, with i and j the values of each sample up to it.
double observed_distance(std::vector<double> x, std::vector<double> y) {
  std::sort(x.begin(), x.end());
  std::sort(y.begin(), y.end());
  const long long m = static_cast<long long>(x.size()), n = static_cast<long long>(y.size());
  long long i = 0, j = 0, largest = 0;
  while (i < m || j < n) {
    const double t = (j == n || (i < m && x[i] <= y[j])) ? x[i] : y[j];
    while (i < m && x[i] == t) ++i;
    while (j < n && y[j] == t) ++j;
    largest = std::max(largest, std::llabs(i * n - j * m));
  }
  return static_cast<double>(largest) / (static_cast<double>(m) * static_cast<double>(n));
}

void add_ks_exact(Registry& registry) {
  auto input = std::make_shared<TwoSamples>();
  TestCommand command;
  command.input = input;
  command.run = [input](Host& host) {
    std::vector<double> x, y;
    input->read_checked(x, y);
    const double d = observed_distance(x, y);
    const double m = static_cast<double>(x.size()), n = static_cast<double>(y.size());
    double below = 0;
    TARVIK_ENTRY(host.library(), psmirnov2x)(&d, &m, &n, &below);
    if (std::isnan(below)) {
      throw HostError("psmirnov2x could not have the working memory its band of paths needs. " +
                      exhausted_advice(false, "ks-mc"));
    }
    std::vector<double> all = x;
    all.insert(all.end(), y.begin(), y.end());
    const bool ties = distinct_values(all).size() < all.size();
    Report report;
    report.add("test", std::string("Kolmogorov-Smirnov, exact"))
        .add("statistic", d)
        .add("p_value", Probability{1.0 - below})
        .add("n1", static_cast<std::int64_t>(x.size()))
        .add("n2", static_cast<std::int64_t>(y.size()));
    if (ties) {
      report.add("note", std::string("the data have ties; the exact distribution assumes "
                                     "none (ks-mc permutes the data as they are)"));
    }
    return report;
  };
  command.fields = [] {
    return std::vector<std::string>{"test", "statistic", "p_value", "n1", "n2", "note"};
  };
  registry.add_test("ks-exact", "Exact two-sample Kolmogorov-Smirnov test (two-sided)",
                    "The host computes D = max |F1 - F2| from the two samples and reports\n"
                    "p = 1 - psmirnov2x(D), the probability that D reaches the observed value\n"
                    "when all interleavings of the two samples are equally likely (no ties).\n"
                    "It walks only the band of paths that keep D below the observed value:\n"
                    "5000 against 5000 in about a millisecond; there is no time limit.",
                    std::move(command));
}

void add_ks_mc(Registry& registry) {
  struct Options {
    std::string alternative = "two-sided";
    MonteCarloOptions mc;
    BudgetOption budget;
  };
  auto input = std::make_shared<TwoSamples>();
  auto in = std::make_shared<Options>();
  TestCommand command = timed_test(input, in->budget, true);
  command.run = [input, in](Host& host) {
    std::vector<double> x, y;
    input->read_checked(x, y);
    in->mc.check();
    std::vector<double> data = x;
    data.insert(data.end(), y.begin(), y.end());
    const std::vector<double> table = distinct_values(data);
    const std::map<std::string, double> sides = {{"two-sided", 0}, {"greater", -1}, {"less", 1}};
    const double alternative = sides.at(in->alternative);
    const double n1 = static_cast<double>(x.size()), n2 = static_cast<double>(y.size());
    const double a = static_cast<double>(table.size());
    host.prefer_seeded_generator();
    double results[2] = {0, 0};
    double budget[2] = {in->budget.seconds, 0};
    StatusSlot slot;
    TARVIK_ENTRY(host.library(), ks_mc)
    (data.data(), &n1, &n2, table.data(), &a, &alternative, results, &in->mc.draws, &in->mc.seed,
     budget, &slot.status, slot.message.data());
    slot.check();
    Report report;
    report.add("test", std::string("Kolmogorov-Smirnov, Monte Carlo"))
        .add("statistic", results[1])
        .add("p_value", Probability{results[0]})
        .add("alternative", in->alternative);
    in->mc.add_to(report);
    return report.add("n1", static_cast<std::int64_t>(x.size()))
        .add("n2", static_cast<std::int64_t>(y.size()));
  };
  command.fields = [] {
    return std::vector<std::string>{"test",  "statistic", "p_value", "alternative",
                                    "draws", "seed",      "n1",      "n2"};
  };
  CLI::App* sub = registry.add_test(
      "ks-mc", "Monte Carlo two-sample Kolmogorov-Smirnov test",
      "The statistic is D = max |F1 - F2| (two-sided), max (F1 - F2) (greater: the\n"
      "first sample's distribution function lies above the second's, so its values\n"
      "tend to be smaller) or max (F2 - F1) (less). The p-value is the share of\n"
      "random splits of the pooled data whose D reaches the observed one. At most\n"
      "1000 distinct pooled values.",
      std::move(command));
  sub->add_option("--alternative", in->alternative, "two-sided, greater or less")
      ->check(CLI::IsMember({"two-sided", "greater", "less"}))
      ->capture_default_str();
  in->mc.add_to(sub);
  in->budget.add_to(sub);
}

}  // namespace

void register_smirnov(Registry& registry) {
  add_ks_exact(registry);
  add_ks_mc(registry);
}

}  // namespace tarvik::cli
