// tarvik batch on many 2 x 2 tables, timed as whole runs of the host: lines
// per second with one worker and with every core, with and without the
// cache of repeated lines (the random tables seldom repeat, so the cache
// should cost them nothing); an enrichment-style file whose lines repeat,
// with and without the cache, against its distinct lines alone. The last
// benchmark is the library's own cost of one native 2 x 2 call, which
// bounds the first ones.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tarvik/api.h"

namespace {

int cores() {
  cpu_set_t set;
  return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// A deterministic stream of pseudo-random numbers below `bound`.
class Draws {
 public:
  std::uint64_t below(std::uint64_t bound) {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 7;
    x_ ^= x_ << 17;
    return x_ % bound;
  }

 private:
  std::uint64_t x_ = 88172645463325252ull;
};

// A file of lines, removed with it.
class DataFile {
 public:
  explicit DataFile(const std::vector<std::string>& lines) {
    char name[] = "/tmp/tarvik_batch_bench_XXXXXX";
    ::close(::mkstemp(name));
    path_ = name;
    std::ofstream out(path_);
    for (const std::string& line : lines) out << line << '\n';
  }
  ~DataFile() { std::remove(path_.c_str()); }
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// `lines` random 2 x 2 tables of counts 0 to 30.
std::vector<std::string> random_tables(int lines) {
  Draws draws;
  std::vector<std::string> tables;
  for (int i = 0; i < lines; ++i) {
    const auto a = draws.below(31), b = draws.below(31), c = draws.below(31), d = draws.below(31);
    tables.push_back(std::to_string(a) + ',' + std::to_string(b) + ';' + std::to_string(c) + ',' +
                     std::to_string(d));
  }
  return tables;
}

// An enrichment analysis: gene sets of 5 to 500 of 20,000 genes against
// lists of 150 to 1,200, overlaps of up to 12. Its 35,000 tables hold 1,325
// distinct ones, each at least once, some far more often than others.
struct Enrichment {
  std::vector<std::string> distinct, lines;

  Enrichment() {
    constexpr std::uint64_t kGenes = 20000;
    constexpr std::size_t kDistinct = 1325, kLines = 35000;
    const std::uint64_t list_sizes[] = {150, 300, 600, 1200};
    Draws draws;
    std::set<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> seen;
    while (distinct.size() < kDistinct) {
      const std::uint64_t set_size = 5 + draws.below(496), list = list_sizes[draws.below(4)];
      const std::uint64_t overlap = draws.below(std::min<std::uint64_t>(set_size, 12) + 1);
      if (!seen.emplace(set_size, list, overlap).second) continue;
      distinct.push_back(std::to_string(overlap) + ',' + std::to_string(set_size - overlap) + ';' +
                         std::to_string(list - overlap) + ',' +
                         std::to_string(kGenes - set_size - list + overlap));
    }
    lines = distinct;
    while (lines.size() < kLines) {
      // Half the draws favour the first tables, as small overlaps recur.
      const std::uint64_t spread = draws.below(2) ? kDistinct : 1 + draws.below(kDistinct);
      lines.push_back(distinct[draws.below(spread)]);
    }
    for (std::size_t i = lines.size() - 1; i > 0; --i)
      std::swap(lines[i], lines[draws.below(i + 1)]);
  }
};

// Runs the host with its output thrown away; returns its exit code.
int run_host(const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> argv{const_cast<char*>(TARVIK_HOST)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Arguments: workers (0: every core), the cache in MiB (0: none; the random
// tables seldom repeat).
void BM_BatchFisher2x2(benchmark::State& state) {
  const int jobs = state.range(0) == 0 ? cores() : static_cast<int>(state.range(0));
  const int lines = jobs == 1 ? 20000 : 200000;
  static const DataFile one(random_tables(20000)), many(random_tables(200000));
  const DataFile& file = jobs == 1 ? one : many;
  const std::vector<std::string> args = {"batch",        "--jobs",
                                         std::to_string(jobs),
                                         "--cache-size", std::to_string(state.range(1)),
                                         "fisher",       file.path()};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int code = run_host(args);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // 1: a table of zeros among the random ones.
    if (code > 1) state.SkipWithError("the host failed");
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.counters["jobs"] = jobs;
}

// Arguments: workers (0: every core), the cache in MiB (0: none), and
// whether the file is the enrichment's distinct tables alone.
void BM_BatchEnrichment(benchmark::State& state) {
  const int jobs = state.range(0) == 0 ? cores() : static_cast<int>(state.range(0));
  static const Enrichment enrichment;
  static const DataFile all(enrichment.lines), distinct(enrichment.distinct);
  const bool distinct_only = state.range(2) != 0;
  const DataFile& file = distinct_only ? distinct : all;
  const std::vector<std::string> args = {
      "batch",  "--jobs",   std::to_string(jobs), "--cache-size", std::to_string(state.range(1)),
      "fisher", file.path()};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int code = run_host(args);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (code != 0) state.SkipWithError("the host failed");
  }
  const auto lines = distinct_only ? enrichment.distinct.size() : enrichment.lines.size();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines));
  state.counters["jobs"] = jobs;
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_NativeFisher2x2Call(benchmark::State& state) {
  const double table[4] = {12, 5, 7, 9};
  tarvik_options options;
  tarvik_options_init(&options);
  options.method = TARVIK_METHOD_EXACT;
  tarvik_result result;
  tarvik_result_init(&result);
  for (auto _ : state) {
    tarvik_fisher_exact(table, 2, 2, &options, &result);
    benchmark::DoNotOptimize(result.pvalue);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_BatchFisher2x2)
    ->ArgNames({"jobs", "cache"})
    ->Args({1, 64})
    ->Args({1, 0})
    ->Args({0, 64})
    ->Args({0, 0})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchEnrichment)
    ->ArgNames({"jobs", "cache", "distinct"})
    ->Args({1, 64, 0})
    ->Args({1, 0, 0})
    ->Args({1, 64, 1})
    ->Args({0, 64, 0})
    ->Args({0, 0, 0})
    ->Args({0, 64, 1})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeFisher2x2Call)->Unit(benchmark::kMicrosecond);

}  // namespace
