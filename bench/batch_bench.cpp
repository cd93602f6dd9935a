// tarvik batch on many 2 x 2 tables, timed as whole runs of the host: lines
// per second with one worker and with every core, with the host's default
// fexact workspace and with a small one. The last benchmark is the
// library's own cost of one such fexact call, which bounds the first two.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tarvik.h"

namespace {

int cores() {
  cpu_set_t set;
  return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// A file of `lines` random 2 x 2 tables of counts 0 to 30, made once.
class TableFile {
 public:
  explicit TableFile(int lines) {
    char name[] = "/tmp/tarvik_batch_bench_XXXXXX";
    ::close(::mkstemp(name));
    path_ = name;
    std::ofstream out(path_);
    std::uint64_t x = 88172645463325252ull;
    auto count = [&x] {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      return x % 31;
    };
    for (int i = 0; i < lines; ++i) {
      out << count() << ',' << count() << ';' << count() << ',' << count() << '\n';
    }
  }
  ~TableFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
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

// Arguments: workers (0: every core), workspace in 4-byte units.
void BM_BatchFisher2x2(benchmark::State& state) {
  const int jobs = state.range(0) == 0 ? cores() : static_cast<int>(state.range(0));
  const int lines = jobs == 1 ? 20000 : 200000;
  static TableFile one(20000), many(200000);
  const TableFile& file = jobs == 1 ? one : many;
  const std::vector<std::string> args = {"batch",    "--jobs",      std::to_string(jobs),
                                         "fisher",   "--workspace", std::to_string(state.range(1)),
                                         file.path()};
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

void BM_Fexact2x2Call(benchmark::State& state) {
  const double nrow = 2, ncol = 2, expected = 0, percent = 80, minimum = 1;
  const double workspace = static_cast<double>(state.range(0));
  double table[4] = {12, 5, 7, 9}, observed = 0, p_value = 0, status = 0;
  char message[TARVIK_MESSAGE_SIZE];
  for (auto _ : state) {
    double budget[2] = {100, 0};
    fexact(&nrow, &ncol, table, &nrow, &expected, &percent, &minimum, &observed, &p_value,
           &workspace, budget, nullptr, &status, message);
    benchmark::DoNotOptimize(p_value);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_BatchFisher2x2)
    ->ArgNames({"jobs", "workspace"})
    ->Args({1, 2000000})
    ->Args({0, 2000000})
    ->Args({1, 20000})
    ->Args({0, 20000})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fexact2x2Call)
    ->ArgName("workspace")
    ->Arg(2000000)
    ->Arg(20000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
