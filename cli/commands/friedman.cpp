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

struct FriedmanInput {
  std::string blocks;
  std::string file;
  BudgetOption budget;

  void add_to(CLI::App* app) {
    app->add_option("--blocks", blocks,
                    "The blocks' values, blocks separated by ';': \"1,2,3;2,3,1\"");
    app->add_option("FILE", file, "Table of blocks by treatments: one block per row");
    budget.add_to(app);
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
  report.add("test", test)
      .add("statistic", results[1])
      .add("p_value", results[0])
      .add("blocks", static_cast<std::int64_t>(m.blocks))
      .add("treatments", static_cast<std::int64_t>(m.treatments));
  return report;
}

void add_exact(Registry& registry) {
  auto input = std::make_shared<FriedmanInput>();
  CLI::App* sub = registry.add(
      "friedman-exact", "Exact Friedman test of blocks by treatments", [input](Host& host) {
        const Matrix m = read_matrix(*input);
        if (m.treatments > kMostExactTreatments) {
          throw UsageError("friedman-exact takes at most " + std::to_string(kMostExactTreatments) +
                           " treatments, as it visits (k!)^b arrangements; use friedman-mc");
        }
        const std::vector<double> table = permutation_table(m.treatments);
        const double b = static_cast<double>(m.blocks);
        const double k = static_cast<double>(m.treatments);
        std::array<double, 2> results{};
        std::array<double, 2> budget{input->budget.seconds, 0};
        StatusSlot slot;
        TARVIK_ENTRY(host.library(), friedman_exact)
        (m.values.data(), table.data(), &b, &k, nullptr, results.data(), budget.data(),
         &slot.status, slot.message.data());
        slot.check();
        host.print(describe("Friedman, exact", m, results));
      });
  input->add_to(sub);
}

void add_monte_carlo(Registry& registry) {
  auto input = std::make_shared<FriedmanInput>();
  auto mc = std::make_shared<MonteCarloOptions>();
  CLI::App* sub = registry.add("friedman-mc", "Monte Carlo Friedman test of blocks by treatments",
                               [input, mc](Host& host) {
                                 if (whole_number(mc->draws, "--draws") < 0)
                                   throw UsageError("--draws must not be negative");
                                 const Matrix m = read_matrix(*input);
                                 host.prefer_seeded_generator();
                                 const double b = static_cast<double>(m.blocks);
                                 const double k = static_cast<double>(m.treatments);
                                 std::array<double, 2> results{};
                                 std::array<double, 2> budget{input->budget.seconds, 0};
                                 StatusSlot slot;
                                 TARVIK_ENTRY(host.library(), friedman_mc)
                                 (m.values.data(), &b, &k, nullptr, results.data(), &mc->draws,
                                  &mc->seed, budget.data(), &slot.status, slot.message.data());
                                 slot.check();
                                 host.print(describe("Friedman, Monte Carlo", m, results)
                                                .add("draws", static_cast<std::int64_t>(mc->draws))
                                                .add("seed", mc->seed));
                               });
  input->add_to(sub);
  mc->add_to(sub);
}

}  // namespace

void register_friedman(Registry& registry) {
  add_exact(registry);
  add_monte_carlo(registry);
}

}  // namespace tarvik::cli
