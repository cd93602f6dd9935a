// Subcommands of the Friedman test: a blocks-by-treatments matrix, one block
// per row.
#include <memory>
#include <sstream>

#include "data.hpp"
#include "host.hpp"
#include "native_answer.hpp"

namespace tarvik::cli {
namespace {

// Blocks come either as text or from a table. read_matrix looks at the text first and turns to the
// file only when the text is empty.
struct FriedmanInput : DataInput {
  std::string blocks;

  void add_data_options(CLI::App* app) override {
    app->add_option("--blocks", blocks,
                    "The blocks' values, blocks separated by ';': \"1,2,3;2,3,1\"");
    app->add_option("FILE", file, "Table of blocks by treatments: one block per row");
  }

  // A batch line replaces both sources: its text becomes the blocks and a file name set before is
  // dropped, so no earlier input is mixed with the line.
  void take_line(const std::string& line) override {
    blocks = line;
    file.clear();
  }

  std::string line_syntax() const override {
    return "the blocks' values, blocks separated by ';', e.g. 1,2,3;2,3,1";
  }
};

// A rectangular matrix in one flat array: values.size() equals blocks * treatments. For
// "1,2,3;2,3,1" that is 2 blocks, 3 treatments and the values 1 2 3 2 3 1.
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
    // getline yields no block after a final ';', so "1,2;3,4;" has two blocks, while the gap in
    // "1,2;;3,4" is handed to parse_numbers as an empty second block.
    for (std::string block; std::getline(text, block, ';');) {
      ++index;
      rows.push_back(parse_numbers(block, "--blocks, block " + std::to_string(index)));
    }
  } else {
    rows = read_input(input.file, "give --blocks or a FILE with one block per row").rows;
  }
  m.blocks = rows.size();
  // The first block sets the width that the others are held to; no blocks at all gives a 0 x 0
  // matrix.
  m.treatments = rows.empty() ? 0 : rows.front().size();
  for (std::size_t j = 0; j < rows.size(); ++j) {
    // The native call is told one width for all blocks, so a ragged row would shift the values
    // after it. "1,2,3;4,5" stops here with "block 2 has 2 values where block 1 has 3".
    if (rows[j].size() != m.treatments) {
      throw UsageError("block " + std::to_string(j + 1) + " has " + std::to_string(rows[j].size()) +
                       " values where block 1 has " + std::to_string(m.treatments));
    }
    m.values.insert(m.values.end(), rows[j].begin(), rows[j].end());
  }
  return m;
}

void add_friedman(Registry& registry, const char* name, const char* method, const char* summary) {
  auto input = std::make_shared<FriedmanInput>();
  TestCommand command = test_command(input, method, "friedman-mc");
  auto options = command.options;
  command.run = [input, options](Host& host) {
    // The data are read when the command runs, not when it is registered, since the parser or
    // take_line fills the input in between.
    const Matrix m = read_matrix(*input);
    const auto friedman = TARVIK_ENTRY(host.library(), tarvik_friedman);
    const tarvik_result r = call_native(*options, [&](auto* o, auto* result) {
      return friedman(data_of(m.values), m.blocks, m.treatments, o, result);
    });
    Report report = answer_head("Friedman", r, host);
    report.add("blocks", static_cast<std::int64_t>(m.blocks))
        .add("treatments", static_cast<std::int64_t>(m.treatments));
    add_answer_tail(report, r, *options);
    return report;
  };
  command.fields = [options] { return answer_fields(*options, {"blocks", "treatments"}); };
  CLI::App* sub = registry.add_test(
      name, summary,
      "The statistic is S, corrected for ties within blocks; the p-value is the share of the "
      "rearrangements within blocks whose S reaches the observed one.",
      std::move(command));
  options->add_to(sub);
}

}  // namespace

void register_friedman(Registry& registry) {
  add_friedman(registry, "friedman-exact", "exact", "Exact Friedman test of blocks by treatments");
  add_friedman(registry, "friedman-mc", "monte-carlo",
               "Monte Carlo Friedman test of blocks by treatments");
}

}  // namespace tarvik::cli
