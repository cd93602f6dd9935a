// The batch progress line on a stand-in clock: the time left follows the
// lines done, however far the runner has read ahead of them.
#include "batch/progress.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace tarvik::cli::batch {
namespace {

// A run whose lines finish at a steady rate, its lines all `width` bytes.
class SteadyRun {
 public:
  SteadyRun(std::uint64_t lines, double per_second, std::uint64_t width)
      : lines_(lines),
        per_second_(per_second),
        width_(width),
        progress_([this] { return now_; },
                  [this](const std::string& text) { drawn_.push_back(text); }) {}

  // Runs to `seconds`, reporting every line as it finishes; returns the
  // last line drawn.
  std::string run_to(double seconds, std::optional<std::uint64_t> total) {
    while (done_ < lines_ && static_cast<double>(done_ + 1) / per_second_ <= seconds) {
      ++done_;
      now_ = static_cast<double>(done_) / per_second_;
      progress_.update(done_, done_ * width_, total);
    }
    return drawn_.empty() ? "" : drawn_.back();
  }

  std::uint64_t file_size() const { return lines_ * width_; }
  double true_left() const { return static_cast<double>(lines_ - done_) / per_second_; }
  Progress& progress() { return progress_; }
  const std::vector<std::string>& drawn() const { return drawn_; }

 private:
  std::uint64_t lines_;
  double per_second_;
  std::uint64_t width_;
  double now_ = 0;
  std::uint64_t done_ = 0;
  std::vector<std::string> drawn_;
  Progress progress_;
};

// The seconds of "M:SS left" or "H:MM:SS left", or -1 when absent.
double seconds_left(const std::string& line) {
  std::smatch m;
  if (!std::regex_search(line, m, std::regex("(?:(\\d+):)?(\\d+):(\\d\\d) left"))) return -1;
  const double hours = m[1].matched ? std::stod(m[1]) : 0;
  return hours * 3600 + std::stod(m[2]) * 60 + std::stod(m[3]);
}

// Once shown "1:02 left" for twelve minutes to go, and "0:00 left"
// throughout a shorter file that the runner had read whole.
TEST(Progress, TimeLeftFollowsTheLinesDone) {
  struct Case {
    std::uint64_t lines;
    double per_second;
    double at;
  };
  for (const Case c : {Case{40000, 54, 30}, Case{40000, 54, 600}, Case{1000, 54, 5},
                       Case{1000, 54, 15}, Case{200, 3, 20}}) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines at " + std::to_string(c.at) + " s");
    SteadyRun run(c.lines, c.per_second, 11);
    const std::string line = run.run_to(c.at, run.file_size());
    const double left = seconds_left(line);
    EXPECT_NEAR(left, run.true_left(), 0.02 * run.true_left() + 1) << line;
  }
}

TEST(Progress, ShowsLinesAndRateAndNoTimeLeftOnAPipe) {
  SteadyRun run(40000, 54, 11);
  const std::string line = run.run_to(60, std::nullopt);
  EXPECT_TRUE(
      std::regex_search(line, std::regex("^\rtarvik batch: 32[0-9]{2} lines, 54 lines/s\033\\[K$")))
      << line;
  SteadyRun slow(100, 0.4, 11);
  EXPECT_NE(slow.run_to(60, std::nullopt).find(", 0.4 lines/s"), std::string::npos);
}

TEST(Progress, RedrawsAtMostFourTimesASecondAndClearsAtTheEnd) {
  SteadyRun run(40000, 1000, 11);
  run.run_to(10, run.file_size());
  EXPECT_LE(run.drawn().size(), 41u);
  EXPECT_GE(run.drawn().size(), 39u);
  run.progress().finish();
  EXPECT_EQ(run.drawn().back(), "\r\033[K");
}

TEST(Progress, ClockTime) {
  EXPECT_EQ(clock_time(62), "1:02");
  EXPECT_EQ(clock_time(719.6), "12:00");
  EXPECT_EQ(clock_time(3600), "1:00:00");
  EXPECT_EQ(clock_time(0.2), "0:00");
}

}  // namespace
}  // namespace tarvik::cli::batch
