// `tarvik batch` end to end: its rows against single runs of the same lines,
// failed lines among good ones, the order whatever the number of workers,
// standard input, the exit status, and workers that die or hang.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "host_process.hpp"

namespace tarvik::cli_test {
namespace {

using Args = std::vector<std::string>;
using nlohmann::json;

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines = split(text, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// A file of data sets that lives as long as the test.
class DataFile {
 public:
  explicit DataFile(const std::string& text) {
    char name[] = "/tmp/tarvik_batch_XXXXXX";
    const int fd = ::mkstemp(name);
    path_ = name;
    ::close(fd);
    std::ofstream(path_) << text;
  }
  ~DataFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

Args concat(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The single-run options that give a batch line's data set.
using Inline = std::function<Args(const std::string& line)>;
const Inline kTable = [](const std::string& l) { return Args{"--table", l}; };
const Inline kGroups = [](const std::string& l) { return Args{"--groups", l}; };
const Inline kBlocks = [](const std::string& l) { return Args{"--blocks", l}; };
const Inline kCounts = [](const std::string& l) { return Args{"--observed", l}; };
const Inline kSamples = [](const std::string& l) {
  const std::size_t split_at = l.find(';');
  return Args{"--first", l.substr(0, split_at), "--second", l.substr(split_at + 1)};
};

struct Case {
  Args global;  // options before the command
  std::string command;
  Args options;
  Inline to_inline;
  std::vector<std::string> lines;
};

// "label   value" lines of a single run's text output, in order.
std::vector<std::pair<std::string, std::string>> text_fields(const std::string& out) {
  std::vector<std::pair<std::string, std::string>> fields;
  static const std::regex field("^(.*?)  +(.*)$");
  for (const std::string& line : lines_of(out)) {
    std::smatch m;
    if (std::regex_match(line, m, field)) fields.emplace_back(m[1], m[2]);
  }
  return fields;
}

// "tarvik CMD: MESSAGE (status N)" on standard error, as the message alone.
std::string error_message(const std::string& err, const std::string& command) {
  std::string text = lines_of(err).empty() ? "" : lines_of(err).back();
  const std::string prefix = "tarvik " + command + ": ";
  if (text.rfind(prefix, 0) == 0) text = text.substr(prefix.size());
  static const std::regex status(" \\(status [0-9.e+-]+\\)$");
  return std::regex_replace(text, status, "");
}

void expect_rows_match_single_runs(const Case& c) {
  std::string content = "# data sets of " + c.command + "\n\n";
  for (const std::string& line : c.lines) content += line + "\n";
  const DataFile file(content);
  const Args batch =
      concat(concat(c.global, {"batch", c.command}), concat(c.options, {file.path()}));
  const Outcome text = run_host(batch);
  const Outcome jsonl = run_host(concat({"--json"}, batch));

  const std::vector<std::string> rows = lines_of(text.out);
  const std::vector<std::string> objects = lines_of(jsonl.out);
  ASSERT_EQ(rows.size(), c.lines.size() + 1) << text.out << text.err;
  ASSERT_EQ(objects.size(), c.lines.size()) << jsonl.out << jsonl.err;
  const std::vector<std::string> header = split(rows[0], '\t');
  ASSERT_GE(header.size(), 3u);
  EXPECT_EQ((std::vector<std::string>{header[0], header[1], header[2]}),
            (std::vector<std::string>{"line", "status", "message"}));

  bool any_failed = false;
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    SCOPED_TRACE(c.command + " line '" + c.lines[i] + "'");
    const Args single =
        concat(concat(c.global, {c.command}), concat(c.options, c.to_inline(c.lines[i])));
    const Outcome one = run_host(single);
    const Outcome one_json = run_host(concat({"--json"}, single));
    const std::vector<std::string> cells = split(rows[i + 1], '\t');
    ASSERT_EQ(cells.size(), header.size()) << rows[i + 1];
    EXPECT_EQ(cells[0], std::to_string(i + 3));  // after the comment and the blank line
    EXPECT_EQ(cells[1], std::to_string(one.exit_code)) << one.err;
    const json object = json::parse(objects[i]);
    EXPECT_EQ(object.at("line"), i + 3);
    EXPECT_EQ(object.at("status"), one.exit_code);

    if (one.exit_code != 0) {
      any_failed = true;
      EXPECT_EQ(cells[2], error_message(one.err, c.command));
      EXPECT_EQ(object.at("message"), json::parse(lines_of(one_json.err).back()).at("error"));
      for (std::size_t j = 3; j < cells.size(); ++j) EXPECT_EQ(cells[j], "") << header[j];
      EXPECT_EQ(object.size(), 3u) << objects[i];
      continue;
    }
    EXPECT_EQ(cells[2], "");
    // The row holds the single run's fields, by the same names, in its order.
    const auto fields = text_fields(one.out);
    std::vector<std::pair<std::string, std::string>> from_row;
    for (std::size_t j = 3; j < cells.size(); ++j) {
      std::string label = header[j];
      std::replace(label.begin(), label.end(), '_', ' ');
      if (!cells[j].empty()) from_row.emplace_back(label, cells[j]);
    }
    EXPECT_EQ(from_row, fields) << one.out;
    // Every test reports these first.
    ASSERT_GE(fields.size(), 2u);
    EXPECT_EQ(fields[0].first, "test");
    EXPECT_EQ(fields[1].first, "statistic");
    if (c.command != "chisq") {
      EXPECT_EQ(fields.at(2).first, "p value");
    }

    json expected = json::parse(one_json.out);
    json got = object;
    got.erase("line");
    got.erase("status");
    got.erase("message");
    EXPECT_EQ(got, expected);
  }
  EXPECT_EQ(text.exit_code, any_failed ? 1 : 0) << text.err;
  EXPECT_EQ(jsonl.exit_code, any_failed ? 1 : 0) << jsonl.err;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {{}, "chisq", {}, kCounts, {"5,0,5", "1,2,3", "1,x"}},
      {{}, "chisq-exact", {"--proportions", "0.5,0.3,0.2"}, kCounts, {"7,3,0", "5,0,5", "1,2"}},
      {{}, "chisq-exact", {}, kCounts, {"2,2", "1.5,2,1"}},
      {{}, "chisq-mc", {"--draws", "2000", "--seed", "3"}, kCounts, {"0,3,7", "5,5,5"}},
      {{}, "fisher", {}, kTable, {"3,1;1,3", "10,2;3,15", "2,3,4;5,6,1", "1;2;3", "0,0;0,0"}},
      {{}, "fisher", {"--alternative", "less"}, kTable, {"12,8;9,14", "2,3,4;5,6,1"}},
      {{},
       "fisher-mc",
       {"--draws", "2000", "--seed", "3"},
       kTable,
       {"3,1;1,3", "5,2,1;1,3,6", "3,-1;1,3"}},
      {{}, "exact-ct", {}, kTable, {"3,1;1,3", "2,0,3;1,0,4", "0,0;1,3"}},
      {{},
       "exact-ct",
       {"--statistic", "linear", "--two-sided"},
       kTable,
       {"2,5,8;9,6,3", "3,1;1,3"}},
      {{}, "exact-ct", {"--statistic", "linear"}, kTable, {"2,5,8;9,6,3", "9,6,3;2,5,8"}},
      {{},
       "exact-ct",
       {"--statistic", "linear", "--method", "monte-carlo", "--draws", "2000"},
       kTable,
       {"2,5,8;9,6,3", "9,6,3;2,5,8"}},
      {{}, "mw-exact", {}, kSamples, {"1,2,3;4,5,6", "1.1,2.3,0.7;3.4,2.9,4.1", "1,x;3"}},
      {{}, "mw-mc", {"--draws", "2000", "--seed", "7"}, kSamples, {"1,2,3;4,5,6", "2,2;2,2"}},
      {{}, "mw-exact", {"--method", "auto", "--alternative", "greater"}, kSamples, {"4,5,6;1,2,3"}},
      {{}, "kw-exact", {}, kGroups, {"1,2;3,4", "1,2;;3,4", "1,2;3,4;5"}},
      {{}, "kw-mc", {"--draws", "1000", "--seed", "3"}, kGroups, {"1,2;3,4;5,6", "1,2,3"}},
      {{"--generator", "well"},
       "kw-mc",
       {"--draws", "500", "--seed", "5"},
       kGroups,
       {"1,2;3,4;5,6", "3,1;4,1,5;9,2"}},
      {{}, "friedman-exact", {}, kBlocks, {"1,2,3;2,1,3;1,3,2", "1,2,3;4,5"}},
      {{}, "friedman-mc", {"--draws", "1000", "--seed", "9"}, kBlocks, {"1,2,3;2,1,3;1,3,2"}},
      {{}, "ks-exact", {}, kSamples, {"1,2;3,4", "1,2,2;2,3", "1,nan;2"}},
      {{}, "ks-exact", {"--alternative", "less"}, kSamples, {"3,4;1,2"}},
      {{}, "ks-mc", {"--draws", "1000", "--alternative", "less"}, kSamples, {"1,2;3,4"}},
      {{}, "median-exact", {}, kGroups, {"1,2,3;4,5,6", "1,2,3;1,2,3", "1,2,3"}},
      {{}, "median-exact", {"--at-or-above"}, kGroups, {"1,2,3;4,5,6"}},
      {{}, "median-mc", {"--draws", "1000"}, kGroups, {"1,2,3;4,5,6;7,8"}},
      // The exact search gives way to the draws within its memory limit.
      {{},
       "kw-exact",
       {"--method", "auto", "--memory-limit", "0.01", "--draws", "1000"},
       kGroups,
       {"1,2,3,4,5;6,7,8,9,10;11,12,13,14,15", "1,2;3,4"}},
  };
  return all;
}

class RowsMatchSingleRuns : public ::testing::TestWithParam<Case> {};

TEST_P(RowsMatchSingleRuns, LineByLineInTextAndJson) { expect_rows_match_single_runs(GetParam()); }

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.command + "_" + std::to_string(info.index);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryTestCommand, RowsMatchSingleRuns, ::testing::ValuesIn(cases()),
                         case_name);

// One row per data line, numbered as the input counts its lines; each failed
// line says why, and the run goes on.
TEST(Batch, BadLinesAmongGoodOnes) {
  const DataFile file(
      "# treatment by outcome\n"
      "3,1;1,3\n"
      "3,1;x,3\n"
      "\n"
      "   \t\n"
      "0,0;0,0\n"
      "1,2;3\n"
      "10,2;3,15\r\n"
      "1,2;3,4");  // no newline at the end
  const Outcome run = run_host({"batch", "--jobs", "2", "fisher", file.path()});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  const std::vector<std::string> rows = lines_of(run.out);
  ASSERT_EQ(rows.size(), 7u) << run.out;
  struct Expected {
    const char* line;
    const char* status;
    const char* message;
  };
  const Expected expected[] = {{"2", "0", ""},
                               {"3", "2", "--table: 'x' is not a number"},
                               {"6", "1", "The counts of table add up to 0; they need a total of at least 1."},
                               {"7", "2", "row 2 has 1 counts where row 1 has 2"},
                               {"8", "0", ""},
                               {"9", "0", ""}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const std::vector<std::string> cells = split(rows[i + 1], '\t');
    EXPECT_EQ(cells.at(0), expected[i].line);
    EXPECT_EQ(cells.at(1), expected[i].status);
    EXPECT_EQ(cells.at(2), expected[i].message);
  }
  EXPECT_EQ(split(rows[5], '\t').at(5), "0.000536724");
}

TEST(Batch, TimeLimitFailsEachLineAlone) {
  const DataFile file("1,2;3,4\n5,6;7,8\n");
  const Outcome run = run_host({"batch", "kw-exact", "--time-limit", "1e-9", file.path()});
  EXPECT_EQ(run.exit_code, 1);
  const std::vector<std::string> rows = lines_of(run.out);
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_TRUE(std::regex_match(
        rows[i],
        std::regex("[12]\t7\tThe exact search passed the time limit of 1e-09 seconds \\(after "
                   "[0-9.]+ seconds\\); kw-mc, --method auto or a larger --time-limit would "
                   "answer\\.\t+")))
        << rows[i];
  }
}

// Batch runs of exact and Monte Carlo commands, on a file of tables and one
// of groups, in text and JSON, with either generator; FILE comes last.
std::vector<Args> batch_runs(const DataFile& table_file, const DataFile& group_file) {
  return {
      {"batch", "fisher", table_file.path()},
      {"--json", "batch", "fisher", table_file.path()},
      {"batch", "fisher-mc", "--draws", "300", table_file.path()},
      {"batch", "kw-mc", "--draws", "300", "--seed", "11", group_file.path()},
      {"--json", "--generator", "well", "batch", "kw-mc", "--draws", "300", group_file.path()},
  };
}

// Many lines, good and bad, exact and Monte Carlo: the output is the same
// byte for byte with one worker and with four.
TEST(Batch, OneWorkerAndFourAgree) {
  std::string tables, groups;
  for (int i = 0; i < 400; ++i) {
    tables += std::to_string(i % 7) + "," + std::to_string(i % 5 + 1) + ";" +
              std::to_string(i % 3) + "," + std::to_string(i % 11) + (i % 37 == 0 ? ",1" : "") +
              "\n";
  }
  for (int i = 0; i < 60; ++i) {
    groups += std::to_string(i) + ",2.5," + std::to_string(i % 4) + ";" + std::to_string(i % 9) +
              ",1;7," + std::to_string(i % 6) + (i % 13 == 0 ? ";x" : "") + "\n";
  }
  const DataFile table_file(tables), group_file(groups);
  for (const Args& args : batch_runs(table_file, group_file)) {
    SCOPED_TRACE(args[args.size() - 2]);
    const Outcome one =
        run_host(concat({args.begin(), args.end() - 1}, {"--jobs", "1", args.back()}));
    const Outcome four =
        run_host(concat({args.begin(), args.end() - 1}, {"--jobs", "4", args.back()}));
    EXPECT_EQ(one.exit_code, 1);
    EXPECT_EQ(four.exit_code, 1);
    EXPECT_GE(lines_of(one.out).size(), 60u);
    EXPECT_EQ(one.out, four.out);
  }
}

TEST(Batch, StandardInputReadsAsAFile) {
  const std::string data = "3,1;1,3\n# a comment\n10,2;3,15\n";
  const DataFile file(data);
  const Outcome from_file = run_host({"batch", "fisher", file.path()});
  ASSERT_EQ(from_file.exit_code, 0) << from_file.err;
  for (const Args& args : {Args{"batch", "fisher"}, Args{"batch", "fisher", "-"}}) {
    const Outcome piped = run_host(args, data);
    EXPECT_EQ(piped.exit_code, 0) << piped.err;
    EXPECT_EQ(piped.out, from_file.out);
  }
  // A pipe that ends inside a line, and one that brings nothing.
  EXPECT_EQ(run_host({"batch", "fisher"}, "3,1;1,3\n#\n10,2;3,15").out, from_file.out);
  const Outcome empty = run_host({"batch", "--jobs", "3", "fisher"}, "");
  EXPECT_EQ(empty.exit_code, 0);
  EXPECT_EQ(empty.out, lines_of(from_file.out)[0] + "\n");
}

TEST(Batch, ExitStatus) {
  const DataFile good("3,1;1,3\n"), bad("3,1;1,3\n1,2;3\n"), none("# nothing\n\n");
  struct Expected {
    Args args;
    int exit_code;
    const char* err;  // a part of standard error
  };
  const std::vector<Expected> table = {
      {{"batch", "fisher", good.path()}, 0, ""},
      {{"batch", "fisher", bad.path()}, 1, ""},
      {{"batch", "fisher", none.path()}, 0, ""},
      {{"batch", "--jobs", "0.5", "fisher", good.path()}, 2, "--jobs must be a whole number"},
      {{"batch", "--jobs", "-2", "fisher", good.path()}, 2, "--jobs must lie between"},
      {{"batch", "--line-timeout", "-1", "fisher", good.path()}, 2, "--line-timeout"},
      {{"batch", "--cache-size", "-1", "fisher", good.path()}, 2, "--cache-size must not be"},
      {{"batch", "--cache-size", "0.5", "fisher", good.path()}, 2, "--cache-size must be a whole"},
      {{"batch", "fisher", "--table", "3,1;1,3", good.path()}, 2, "--table"},
      {{"batch", "perms", good.path()}, 2, "subcommand"},
      {{"batch", good.path()}, 2, ""},
      {{"batch", "fisher", "/nonexistent/tables.txt"}, 3, "cannot open"},
      {{"--library", "/nonexistent/libtarvik.so", "batch", "fisher", good.path()},
       3,
       "cannot load the library"},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.args.back());
    const Outcome run = run_host(e.args);
    EXPECT_EQ(run.exit_code, e.exit_code) << run.out << run.err;
    EXPECT_NE(run.err.find(e.err), std::string::npos) << run.err;
    // A run that cannot start writes no rows, not even the header.
    if (e.exit_code > 1) {
      EXPECT_EQ(run.out, "");
    }
  }
  // The batch options may follow the command too.
  EXPECT_EQ(run_host({"batch", "fisher", good.path(), "--jobs", "2", "--json"}).out,
            run_host({"--json", "batch", "--jobs", "2", "fisher", good.path()}).out);
}

// A worker that dies on a line, or never answers it, costs that line alone.
TEST(Batch, WorkerThatDiesOrHangsFailsItsLineOnly) {
  const DataFile file("1,1;1,1\n13,1;1,1\n2,1;1,2\n17,1;1,1\n4,1;1,4\n13,2;2,1\n");
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const Outcome run = run_host({"--library", FAULTY_LIBRARY, "batch", "--jobs", jobs,
                                  "--line-timeout", "1", "fisher", file.path()});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    const std::vector<std::string> rows = lines_of(run.out);
    ASSERT_EQ(rows.size(), 7u) << run.out << run.err;
    const char* expected[] = {
        "1\t0\t\tFisher, exact\t0.5\t0.01\t\ttwo-sided\t0.25\t2\t2\texact\t",
        "2\t99\tthe worker running this line was killed by signal 6 \\(.*\\)\t+",
        "3\t0\t\tFisher, exact\t0.5\t0.02\t\ttwo-sided\t0.25\t2\t2\texact\t",
        "4\t7\tno answer within 1 seconds \\(--line-timeout\\); its worker was stopped\t+",
        "5\t0\t\tFisher, exact\t0.5\t0.04\t\ttwo-sided\t0.25\t2\t2\texact\t",
        "6\t99\tthe worker running this line was killed by signal 6 \\(.*\\)\t+",
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
      EXPECT_TRUE(std::regex_match(rows[i + 1], std::regex(expected[i]))) << rows[i + 1];
    }
  }
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Lines that repeat, near and far: results, the library's refusals, lines
// that are no data set; more of them than the runner reads at once, so
// that a whole window of lines is answered without a worker. The rows are
// byte for byte those of a run that computes every line, whatever the
// number of workers.
TEST(Batch, RepeatedLinesGiveTheRowsOfARunOfEveryLine) {
  const std::vector<std::string> tables = {"3,1;1,3", "10,2;3,15", "0,0;0,0",
                                           "1,x;2,3", "1,2;3",     "2,3,4;5,6,1"};
  const std::vector<std::string> groups = {"1,2;3,4;5,6", "3,1;4,1,5;9,2", "1,2,3", "1,x;2"};
  std::string table_lines, group_lines;
  for (std::size_t i = 0; i < 2500; ++i) {
    table_lines += tables[(i * i + i / 7) % tables.size()] + "\n";
    if (i % 5 == 0) group_lines += groups[(i / 5 + i / 35) % groups.size()] + "\n";
  }
  const DataFile table_file(table_lines), group_file(group_lines);
  for (const Args& args : batch_runs(table_file, group_file)) {
    SCOPED_TRACE(args[args.size() - 2]);
    const Outcome every_line = run_host(concat(args, {"--cache-size", "0", "--jobs", "1"}));
    EXPECT_EQ(every_line.exit_code, 1);
    for (const char* jobs : {"1", "4"}) {
      const Outcome cached = run_host(concat(args, {"--jobs", jobs}));
      EXPECT_EQ(cached.exit_code, every_line.exit_code) << cached.err;
      EXPECT_EQ(cached.out, every_line.out) << jobs << " workers";
    }
  }
}

// Lines that never repeat send the cache to rest, and lines that repeat
// after many others bring it back: the rows stay those of a run of every
// line.
TEST(Batch, ACacheAtRestGivesTheRowsOfARunOfEveryLine) {
  std::string lines;
  for (int i = 0; i < 9000; ++i) {
    const int t = i < 6000 ? i : (i * 7) % 6000;
    lines += std::to_string(t % 100) + "," + std::to_string(t / 100) + ";3,4\n";
  }
  const DataFile file(lines);
  const Outcome every_line = run_host({"batch", "--cache-size", "0", "fisher", file.path()});
  ASSERT_EQ(every_line.exit_code, 0) << every_line.err;
  for (const char* jobs : {"1", "4"}) {
    const Outcome cached = run_host({"batch", "--jobs", jobs, "fisher", file.path()});
    EXPECT_EQ(cached.out, every_line.out) << jobs << " workers";
  }
}

// A repeated line runs once; one whose worker died on it runs again, and
// fails again, as it would without the cache.
TEST(Batch, RepeatedLineRunsOnceUnlessItsWorkerDied) {
  const DataFile file("1,1;1,1\n2,1;1,2\n1,1;1,1\n13,1;1,1\n1,1;1,1\n13,1;1,1\n2,1;1,2\n");
  const Outcome every_line =
      run_host({"--library", FAULTY_LIBRARY, "batch", "--cache-size", "0", "fisher", file.path()});
  EXPECT_EQ(count_of(every_line.err, "tarvik_fisher_exact called"), 7u) << every_line.err;
  const std::vector<std::string> rows = lines_of(every_line.out);
  ASSERT_EQ(rows.size(), 8u) << every_line.out;
  EXPECT_EQ(rows[5], "5\t0\t\tFisher, exact\t0.5\t0.01\t\ttwo-sided\t0.25\t2\t2\texact\t");
  EXPECT_TRUE(std::regex_match(rows[6], std::regex("6\t99\tthe worker running this line was "
                                                   "killed by signal 6 \\(.*\\)\t+")))
      << rows[6];
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const Outcome cached =
        run_host({"--library", FAULTY_LIBRARY, "batch", "--jobs", jobs, "fisher", file.path()});
    EXPECT_EQ(cached.out, every_line.out);
    EXPECT_EQ(count_of(cached.err, "tarvik_fisher_exact called"), 4u) << cached.err;
  }
}

// A single run shows p-values to six significant digits and JSON keeps
// every digit; a p-value never passes 1, where sums of probabilities
// used to land a hair above it.
TEST(SingleRun, ProbabilitiesInText) {
  const Outcome text = run_host({"median-exact", "--groups", "1,2,3;1,2,3"});
  EXPECT_NE(text.out.find("\np value       1\n"), std::string::npos) << text.out;
  const Outcome full = run_host({"--json", "median-exact", "--groups", "1,2,3;1,2,3"});
  EXPECT_EQ(json::parse(full.out).at("p_value").get<double>(), 1.0);
  const Outcome fisher = run_host({"--json", "fisher", "--table", "10,11;12,11"});
  EXPECT_EQ(json::parse(fisher.out).at("p_value").get<double>(), 1.0);
  const Outcome small = run_host({"fisher", "--table", "10,2;3,15"});
  EXPECT_NE(small.out.find("\np value            0.000536724\n"), std::string::npos) << small.out;
}

// With --json --all-fields every row holds every field of the command, as a
// single run with them does, null where the answer gives none.
TEST(Batch, AllFieldsAsSingleRuns) {
  const std::vector<std::string> lines = {"1,2,3,4,5;6,7,8,9,10;11,12,13,14,15", "1,2;3,4"};
  const DataFile file(lines[0] + "\n" + lines[1] + "\n");
  const Args options = {"--method", "auto", "--memory-limit", "0.01", "--draws", "1000"};
  const Outcome batch = run_host(
      concat(concat({"--json", "--all-fields", "batch", "kw-exact"}, options), {file.path()}));
  ASSERT_EQ(batch.exit_code, 0) << batch.err;
  const std::vector<std::string> rows = lines_of(batch.out);
  ASSERT_EQ(rows.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Outcome one = run_host(
        concat(concat({"--json", "--all-fields", "kw-exact"}, options), {"--groups", lines[i]}));
    json row = json::parse(rows[i]);
    for (const char* key : {"line", "status", "message"}) row.erase(key);
    const json single = json::parse(one.out);
    EXPECT_EQ(row, single);
    EXPECT_EQ(single.size(), 13u) << one.out;
    EXPECT_EQ(single.at("p_value_interval").size(), 2u);
  }
}

// A message that quotes input bytes that are not UTF-8 still makes JSON.
TEST(SingleRun, JsonErrorOfBytesThatAreNotText) {
  const Outcome run = run_host({"--json", "fisher", "--table", "3,\xff;1,3"});
  EXPECT_EQ(run.exit_code, 2) << run.err;
  const json error = json::parse(run.err);
  EXPECT_NE(error.at("error").get<std::string>().find("is not a number"), std::string::npos);
}

}  // namespace
}  // namespace tarvik::cli_test
