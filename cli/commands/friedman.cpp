// Subcommands of the Friedman test: a blocks-by-treatments matrix, one block
// per row.
#include <algorithm>
#include <memory>
#include <numeric>
#include <sstream>

#include "data.hpp"
#include "host.hpp"

namespace tarvik::cli {
namespace {

// The exact test lists k! rearrangements of a block for the library; past
// this even a single pair of blocks is out of reach.
constexpr std::size_t kMostExactTreatments = 9;

struct FriedmanInput : DataInput {
  std::string blocks;

  void add_data_options(CLI::App* app) override {
    app->add_option("--blocks", blocks,
                    "The blocks' values, blocks separated by ';': \"1,2,3;2,3,1\"");
    app->add_option("FILE", file, "Table of blocks by treatments: one block per row");
  }

  void take_line(const std::string& line) override {
    blocks = line;
    file.clear();
  }

  std::string line_syntax() const override {
    return "the blocks' values, blocks separated by ';', e.g. 1,2,3;2,3,1";
  }
};

struct Matrix {
  std::vector<double> values;  // block after block
  std::size_t blocks = 0;
  std::size_t treatments = 0;
};

Matrix read_matrix(const FriedmanInput& input) {
  Matrix m;
  std::vector<std::vector<double>> rows;
  if (!input.blocks.empty()) {
    std::stringstream text(input.blocks);
    std::size_t index = 0;
    for (std::string block; std::getline(text, block, ';');) {
      ++index;
      rows.push_back(parse_numbers(block, "--blocks, block " + std::to_string(index)));
    }
  } else {
    rows = read_input(input.file, "give --blocks or a FILE with one block per row").rows;
  }
  if (rows.empty()) throw UsageError("no blocks");
  m.blocks = rows.size();
  m.treatments = rows.front().size();
  for (std::size_t j = 0; j < rows.size(); ++j) {
    if (rows[j].size() != m.treatments) {
      throw UsageError("block " + std::to_string(j + 1) + " has " + std::to_string(rows[j].size()) +
                       " values where block 1 has " + std::to_string(m.treatments));
    }
    m.values.insert(m.values.end(), rows[j].begin(), rows[j].end());
  }
  return m;
}

// Every permutation of 1..k, one row each, for friedman_exact.
std::vector<double> permutation_table(std::size_t k) {
  std::vector<double> row(k);
  std::iota(row.begin(), row.end(), 1.0);
  std::vector<double> table;
  do table.insert(table.end(), row.begin(), row.end());
  while (std::next_permutation(row.begin(), row.end()));
  return table;
}

Report describe(const char* test, const Matrix& m, const std::array<double, 2>& results) {
  Report report;
  report.add("test", std::string(test))
      .add("statistic", results[1])
      .add("p_value", Probability{results[0]})
      .add("blocks", static_cast<std::int64_t>(m.blocks))
      .add("treatments", static_cast<std::int64_t>(m.treatments));
  return report;
}

std::vector<std::string> fields(bool monte_carlo) {
  std::vector<std::string> names{"test", "statistic", "p_value", "blocks", "treatments"};
  if (monte_carlo) names.insert(names.end(), {"draws", "seed"});
  return names;
}

void add_exact(Registry& registry) {
  auto input = std::make_shared<FriedmanInput>();
  auto budget = std::make_shared<BudgetOption>();
  TestCommand command = exact_search(input, *budget, "friedman-mc");
  command.run = [input, budget](Host& host) {
    const Matrix m = read_matrix(*input);
    if (m.treatments > kMostExactTreatments) {
      throw UsageError("friedman-exact takes at most " + std::to_string(kMostExactTreatments) +
                       " treatments, as it visits (k!)^b arrangements; use friedman-mc");
    }
    const std::vector<double> table = permutation_table(m.treatments);
    const double b = static_cast<double>(m.blocks);
    const double k = static_cast<double>(m.treatments);
    std::array<double, 2> results{};
    std::array<double, 2> record{budget->seconds, 0};
    StatusSlot slot;
    TARVIK_ENTRY(host.library(), friedman_exact)
    (m.values.data(), table.data(), &b, &k, nullptr, results.data(), record.data(), &slot.status,
     slot.message.data());
    slot.check();
    return describe("Friedman, exact", m, results);
  };
  command.fields = [] { return fields(false); };
  CLI::App* sub = registry.add_test("friedman-exact", "Exact Friedman test of blocks by treatments",
                                    "", std::move(command));
  budget->add_to(sub);
}

void add_monte_carlo(Registry& registry) {
  auto input = std::make_shared<FriedmanInput>();
  auto budget = std::make_shared<BudgetOption>();
  auto mc = std::make_shared<MonteCarloOptions>();
  TestCommand command = timed_test(input, *budget, true);
  command.run = [input, budget, mc](Host& host) {
    mc->check();
    const Matrix m = read_matrix(*input);
    host.prefer_seeded_generator();
    const double b = static_cast<double>(m.blocks);
    const double k = static_cast<double>(m.treatments);
    std::array<double, 2> results{};
    std::array<double, 2> record{budget->seconds, 0};
    StatusSlot slot;
    TARVIK_ENTRY(host.library(), friedman_mc)
    (m.values.data(), &b, &k, nullptr, results.data(), &mc->draws, &mc->seed, record.data(),
     &slot.status, slot.message.data());
    slot.check();
    Report report = describe("Friedman, Monte Carlo", m, results);
    mc->add_to(report);
    return report;
  };
  command.fields = [] { return fields(true); };
  CLI::App* sub = registry.add_test(
      "friedman-mc", "Monte Carlo Friedman test of blocks by treatments", "", std::move(command));
  mc->add_to(sub);
  budget->add_to(sub);
}

}  // namespace

void register_friedman(Registry& registry) {
  add_exact(registry);
  add_monte_carlo(registry);
}

}  // namespace tarvik::cli
