#include "runner.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <list>
#include <stdexcept>

#include "channel.hpp"
#include "progress.hpp"
#include "result_cache.hpp"

namespace tarvik::cli::batch {
namespace {

using Clock = std::chrono::steady_clock;

// A worker gets enough lines to keep it busy for a few milliseconds, so
// that fast lines share their system calls and slow ones spread out.
constexpr double kBusyMicros = 4000;
constexpr std::size_t kMostInFlight = 512;
constexpr std::size_t kOutputFlush = 1 << 16;

// Status of a line whose worker died on it, and of one it hung on.
constexpr int kStatusWorkerDied = 99;
constexpr int kStatusTimedOut = 7;

struct Entry {
  std::uint64_t line = 0;
  std::uint64_t end = 0;  // the input's bytes up to the end of this line
  std::string text;       // with the cache, the slot holds it
  ResultCache::Slot* slot = nullptr;
  bool done = false;
  int status = 0;
  std::string tail;  // the row but for the line's number
};

struct Worker {
  WorkerProcess process;
  bool ready = false;
  bool timed_out = false;
  std::uint64_t timed_out_on = 0;  // the line it was stopped on
  bool ended = false;
  std::string out;  // requests not yet sent
  std::size_t sent = 0;
  std::string in;                     // replies not yet decoded
  std::deque<std::uint64_t> running;  // lines sent and not answered, in order
  Clock::time_point since{};          // when its current line started
};

class Runner {
 public:
  Runner(InputLines& input, const WorkerSetup& setup, const RunSettings& settings, int out_fd)
      : input_(input),
        setup_(setup),
        settings_(settings),
        out_fd_(out_fd),
        progress_(settings.progress),
        capacity_(settings.jobs * kMostInFlight * 2),
        cache_(settings.cache_bytes) {}

  ~Runner() {
    for (Worker& w : workers_) {
      if (w.process.fd >= 0) ::close(w.process.fd);
      ::kill(w.process.pid, SIGKILL);
      reap(w);
    }
    progress_.finish();
  }

  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  bool run() {
    for (;;) {
      take_lines();
      dispatch();
      emit_rows();
      if (input_.done() && window_.empty()) break;
      if (output_.size() >= kOutputFlush) flush_output();
      wait();
      stop_hung_workers();
      progress_.update(lines_out_, bytes_out_, input_.size());
    }
    write_header();
    flush_output();
    // Closing its socket ends a worker.
    for (Worker& w : workers_) {
      ::close(w.process.fd);
      w.process.fd = -1;
      reap(w);
    }
    workers_.clear();
    progress_.finish();
    return all_succeeded_;
  }

 private:
  std::uint64_t next_seq() const { return base_ + window_.size(); }

  void take_lines() {
    while (window_.size() < capacity_) {
      std::optional<DataLine> line = input_.next_read();
      if (!line) {
        // A file never makes us wait; a pipe is read once poll says so.
        if (input_.done() || input_.can_wait()) break;
        input_.read_more();
        continue;
      }
      const std::uint64_t seq = next_seq();
      window_.push_back(
          Entry{line->number, line->end, std::move(line->text), nullptr, false, 0, {}});
      route(seq);
    }
  }

  // A line equal to one run before takes its result; one equal to a line
  // still running waits for it; any other goes to a worker, as every line
  // does while the cache rests.
  void route(std::uint64_t seq) {
    Entry& e = entry(seq);
    if (settings_.cache_bytes > 0 && cache_use_.next()) {
      const auto [slot, fresh] = cache_.find_or_add(e.text);
      cache_use_.looked_up(!fresh, answered_ ? micros_per_line_ : NAN);
      e.text.clear();
      e.text.shrink_to_fit();
      if (!fresh) {
        if (slot->done) {
          set_done(e, slot->status, std::string(slot->tail));
        } else {
          slot->waiting.push_back(seq);
          e.slot = slot;
        }
        return;
      }
      e.slot = slot;
    }
    pending_.push_back(seq);
  }

  std::string_view text_of(const Entry& e) const {
    return e.slot ? std::string_view(*e.slot->text) : std::string_view(e.text);
  }

  std::size_t in_flight_limit() const {
    const double lines = std::floor(kBusyMicros / std::max(micros_per_line_, 1.0));
    return static_cast<std::size_t>(std::clamp(lines, 1.0, double(kMostInFlight)));
  }

  Entry& entry(std::uint64_t seq) { return window_[seq - base_]; }

  void send_to(Worker& w, std::uint64_t seq) {
    if (w.running.empty()) w.since = Clock::now();
    const Entry& e = entry(seq);
    encode(w.out, seq, text_of(e));
    w.running.push_back(seq);
  }

  void dispatch() {
    const std::size_t limit = in_flight_limit();
    for (Worker& w : workers_) {
      while (!pending_.empty() && !w.ended && w.running.size() < limit) {
        send_to(w, pending_.front());
        pending_.pop_front();
      }
    }
    while (!pending_.empty() && workers_.size() < settings_.jobs) {
      Worker& w = start();
      while (!pending_.empty() && w.running.size() < limit) {
        send_to(w, pending_.front());
        pending_.pop_front();
      }
    }
    for (Worker& w : workers_) send_some(w);
  }

  Worker& start() {
    std::vector<int> inherited;
    if (input_.fd() != STDIN_FILENO) inherited.push_back(input_.fd());
    for (const Worker& w : workers_) inherited.push_back(w.process.fd);
    workers_.emplace_back();
    workers_.back().process = start_worker(setup_, inherited);
    return workers_.back();
  }

  void send_some(Worker& w) {
    while (w.sent < w.out.size() && !w.ended) {
      const ssize_t n = ::send(w.process.fd, w.out.data() + w.sent, w.out.size() - w.sent,
                               MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        // A full socket waits for poll; a broken one shows as its end.
        break;
      }
      w.sent += static_cast<std::size_t>(n);
    }
    if (w.sent == w.out.size()) {
      w.out.clear();
      w.sent = 0;
    }
  }

  void wait() {
    std::vector<pollfd> fds;
    fds.reserve(workers_.size() + 1);
    for (const Worker& w : workers_) {
      const short events = static_cast<short>(POLLIN | (w.sent < w.out.size() ? POLLOUT : 0));
      fds.push_back({w.process.fd, events, 0});
    }
    const bool wants_input =
        input_.can_wait() && !input_.done() && window_.size() < capacity_ && pending_.empty();
    if (wants_input) fds.push_back({input_.fd(), POLLIN, 0});
    // With every line read answered from the cache, nothing would wake us.
    const bool running = std::any_of(workers_.begin(), workers_.end(),
                                     [](const Worker& w) { return !w.running.empty(); });
    if (!running && !wants_input) return;
    // Rows already formed go out before we wait.
    flush_output();
    const int r = ::poll(fds.data(), fds.size(), poll_timeout_ms());
    if (r < 0) {
      if (errno == EINTR) return;
      throw HostError(std::string("poll failed: ") + std::strerror(errno));
    }
    std::size_t i = 0;
    for (auto it = workers_.begin(); it != workers_.end(); ++i) {
      Worker& w = *it;
      if (fds[i].revents & POLLOUT) send_some(w);
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) receive(w);
      if (w.ended) {
        finish(w);
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
    if (wants_input && (fds.back().revents & (POLLIN | POLLHUP | POLLERR))) input_.read_more();
  }

  int poll_timeout_ms() const {
    double ms = progress_.shown() ? 250 : -1;
    const Clock::time_point now = Clock::now();
    for (const Worker& w : workers_) {
      if (w.running.empty() || w.timed_out) continue;
      const double left = settings_.line_timeout * 1000 -
                          std::chrono::duration<double, std::milli>(now - w.since).count();
      ms = ms < 0 ? std::max(left, 0.0) : std::clamp(left, 0.0, ms);
    }
    return ms < 0 ? -1 : static_cast<int>(std::ceil(std::min(ms, 1e9)));
  }

  void receive(Worker& w) {
    char buffer[1 << 16];
    for (;;) {
      const ssize_t n = ::recv(w.process.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        w.ended = true;
        break;
      }
      w.in.append(buffer, static_cast<std::size_t>(n));
    }
    decode_replies(w);
  }

  void decode_replies(Worker& w) {
    std::string_view in = w.in;
    std::size_t used = 0;
    if (!w.ready) {
      Hello hello;
      const std::size_t n = decode(in, hello);
      if (n == 0) return;
      if (hello.status != 0) throw HostError(hello.message);
      w.ready = true;
      used += n;
    }
    for (;;) {
      Reply reply;
      const std::size_t n = decode(in.substr(used), reply);
      if (n == 0) break;
      used += n;
      if (w.running.empty() || w.running.front() != reply.seq) {
        throw std::logic_error("a worker answered a line it was not running");
      }
      w.running.pop_front();
      w.since = Clock::now();
      micros_per_line_ = answered_ ? 0.8 * micros_per_line_ + 0.2 * reply.micros : reply.micros;
      answered_ = true;
      complete(reply.seq, reply.status, std::move(reply.tail));
    }
    w.in.erase(0, used);
  }

  // A line's result, and that of the lines waiting for it; where it might
  // go otherwise on another run, the first of them runs in its turn.
  void complete(std::uint64_t seq, int status, std::string tail) {
    Entry& e = entry(seq);
    ResultCache::Slot* slot = e.slot;
    if (!slot) {
      set_done(e, status, std::move(tail));
      return;
    }
    std::vector<std::uint64_t> waiting = std::move(slot->waiting);
    slot->waiting.clear();
    if (reusable(status)) {
      cache_.keep(*slot, status, tail);  // may forget the slot
      for (std::uint64_t later : waiting) set_done(entry(later), status, tail);
      set_done(e, status, std::move(tail));
      return;
    }
    set_done(e, status, std::move(tail));
    if (waiting.empty()) {
      cache_.forget(*slot);
      return;
    }
    slot->waiting.assign(waiting.begin() + 1, waiting.end());
    pending_.push_front(waiting.front());
  }

  void set_done(Entry& e, int status, std::string tail) {
    e.done = true;
    e.status = status;
    e.tail = std::move(tail);
    e.slot = nullptr;
    e.text.clear();
    e.text.shrink_to_fit();
  }

  // A worker's socket closed: the line it was on fails, the others wait for
  // another worker.
  void finish(Worker& w) {
    ::close(w.process.fd);
    w.process.fd = -1;
    const int wait_status = reap(w);
    if (!w.ready) {
      throw HostError("a batch worker " + describe_end(wait_status) + " before it was ready");
    }
    if (w.running.empty()) return;
    // A worker stopped for time may have answered that line just before;
    // then the line it had moved on to is not to blame.
    const bool blamed = !w.timed_out || w.running.front() == w.timed_out_on;
    if (blamed) {
      const std::uint64_t culprit = w.running.front();
      w.running.pop_front();
      const std::string message =
          w.timed_out ? "no answer within " + format_number(settings_.line_timeout) +
                            " seconds (--line-timeout); its worker was stopped"
                      : "the worker running this line " + describe_end(wait_status);
      const int status = w.timed_out ? kStatusTimedOut : kStatusWorkerDied;
      complete(culprit, status, setup_.format->tail(status, message, nullptr));
    }
    for (auto it = w.running.rbegin(); it != w.running.rend(); ++it) pending_.push_front(*it);
    w.running.clear();
  }

  static int reap(Worker& w) {
    int wait_status = 0;
    if (w.process.pid > 0) {
      while (::waitpid(w.process.pid, &wait_status, 0) < 0 && errno == EINTR) {
      }
      w.process.pid = -1;
    }
    return wait_status;
  }

  void stop_hung_workers() {
    const Clock::time_point now = Clock::now();
    for (Worker& w : workers_) {
      if (w.running.empty() || w.timed_out) continue;
      if (std::chrono::duration<double>(now - w.since).count() > settings_.line_timeout) {
        ::kill(w.process.pid, SIGKILL);
        w.timed_out = true;
        w.timed_out_on = w.running.front();
      }
    }
  }

  // The header goes out with the first row, so a run that cannot start
  // writes nothing.
  void write_header() {
    if (header_written_) return;
    output_.insert(0, setup_.format->header());
    header_written_ = true;
  }

  void emit_rows() {
    while (!window_.empty() && window_.front().done) {
      write_header();
      Entry& e = window_.front();
      if (e.status != 0) all_succeeded_ = false;
      setup_.format->append_row(output_, e.line, e.tail);
      bytes_out_ = e.end;
      window_.pop_front();
      ++base_;
      ++lines_out_;
    }
  }

  void flush_output() {
    if (output_.empty()) return;
    if (!write_all(out_fd_, output_)) {
      throw HostError(std::string("cannot write the rows: ") + std::strerror(errno));
    }
    output_.clear();
  }

  InputLines& input_;
  const WorkerSetup& setup_;
  const RunSettings& settings_;
  int out_fd_;
  Progress progress_;
  std::size_t capacity_;

  std::deque<Entry> window_;  // lines read and not yet written, from base_
  std::uint64_t base_ = 0;
  std::deque<std::uint64_t> pending_;  // lines waiting for a worker, in order
  std::list<Worker> workers_;
  double micros_per_line_ = kBusyMicros;
  bool answered_ = false;  // a worker has answered: micros_per_line_ is measured
  std::string output_;
  std::uint64_t lines_out_ = 0;
  std::uint64_t bytes_out_ = 0;  // of the input, up to the last row written
  ResultCache cache_;
  CacheUse cache_use_;
  bool header_written_ = false;
  bool all_succeeded_ = true;
};

}  // namespace

bool run_lines(InputLines& input, const WorkerSetup& setup, const RunSettings& settings,
               int out_fd) {
  return Runner(input, setup, settings, out_fd).run();
}

}  // namespace tarvik::cli::batch
