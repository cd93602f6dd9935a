// What must hold after every call, whatever the input: the entry returned, its
// status is one of the library's codes, its message is terminated within the
// buffer, nothing was written outside the documented results record or into
// an input, and its probabilities are probabilities. A broken rule aborts with
// a line saying which, so the fuzzer keeps the input.
#pragma once

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace tarvik::fuzz {

[[noreturn]] __attribute__((format(printf, 1, 2))) inline void fail(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("fuzz check failed: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  std::abort();
}

inline std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// A caller-owned array of doubles with guard cells on both sides, all set to
// a NaN whose payload no computation produces.
class Out {
 public:
  static constexpr std::size_t kGuard = 8;
  static constexpr std::uint64_t kMark = 0x7ff4'dead'beef'0badULL;

  explicit Out(std::size_t n) : n_(n), cells_(n + 2 * kGuard) {
    for (double& c : cells_) std::memcpy(&c, &kMark, sizeof c);
  }

  double* data() { return cells_.data() + kGuard; }
  double operator[](std::size_t i) const { return cells_[kGuard + i]; }
  bool written(std::size_t i) const { return bits(cells_[kGuard + i]) != kMark; }

  void check_guards(const char* entry) const {
    for (std::size_t i = 0; i < kGuard; ++i) {
      if (bits(cells_[i]) != kMark) fail("%s wrote before its results record (cell -%zu)", entry, kGuard - i);
      if (bits(cells_[kGuard + n_ + i]) != kMark)
        fail("%s wrote past its results record of %zu (cell %zu)", entry, n_, n_ + i);
    }
  }

  bool untouched() const {
    for (std::size_t i = 0; i < n_; ++i)
      if (written(i)) return false;
    return true;
  }

 private:
  std::size_t n_;
  std::vector<double> cells_;
};

// The caller's message buffer, 1024 bytes, followed by guard bytes; it starts
// full of non-NUL bytes so that a missing terminator shows.
class Message {
 public:
  static constexpr std::size_t kSize = 1024;
  static constexpr std::size_t kGuard = 64;

  Message() { std::memset(buffer_, 'u', sizeof buffer_); }
  char* data() { return buffer_; }
  std::string text() const { return std::string(buffer_, ::strnlen(buffer_, kSize)); }

  void check(const char* entry) const {
    for (std::size_t i = kSize; i < kSize + kGuard; ++i)
      if (buffer_[i] != 'u') fail("%s wrote past the 1024-byte message buffer", entry);
    if (::memchr(buffer_, '\0', kSize) == nullptr)
      fail("%s left its message without a terminator within 1024 bytes", entry);
  }

 private:
  char buffer_[kSize + kGuard];
};

// A copy of an input array, to show that the entry did not write into it.
class Frozen {
 public:
  explicit Frozen(std::span<const double> in) : in_(in), copy_(in.begin(), in.end()) {}
  void check(const char* entry, const char* what) const {
    for (std::size_t i = 0; i < copy_.size(); ++i)
      if (bits(in_[i]) != bits(copy_[i])) fail("%s wrote into its input %s at %zu", entry, what, i);
  }

 private:
  std::span<const double> in_;
  std::vector<double> copy_;
};

// The status and message of a reporting entry, preset as a careful host does.
struct Status {
  double code = 0;
  Message message;

  // Only the library's codes; a success carries the empty message.
  void check(const char* entry) const {
    message.check(entry);
    const double c = code;
    if (!(c == 0 || c == 1 || c == 7 || c == 8 || c == 9 || c == 99))
      fail("%s reported status %g, which is not in the status table", entry, c);
    if (c == 0 && !message.text().empty())
      fail("%s succeeded with the message \"%s\"", entry, message.text().c_str());
    if (c != 0 && message.text().empty()) fail("%s reported status %g without a message", entry, c);
  }
};

// What every call of a reporting entry must pass: a known status with its
// message, and nothing written outside the results record or the budget.
inline void check_call(const char* entry, const Status& status, const Out& results, const Out& time) {
  status.check(entry);
  results.check_guards(entry);
  time.check_guards(entry);
}

// True for a refusal (status 1 or 8), after checking that it left the
// results record as the caller passed it.
inline bool refused(const char* entry, const Status& status, const Out& results) {
  if (status.code != 1 && status.code != 8) return false;
  if (!results.untouched()) fail("%s wrote results on status %g", entry, status.code);
  return true;
}

// The series error of the library's log-gamma lets a p-value pass 1 by a
// hair; nothing more is allowed.
inline constexpr double kOverOne = 1e-9;

inline void check_probability(const char* entry, const char* what, double p, bool nan_allowed) {
  if (std::isnan(p)) {
    if (!nan_allowed) fail("%s gave NaN for %s", entry, what);
    return;
  }
  if (p < 0 || p > 1 + kOverOne) fail("%s gave %s = %.17g, outside [0, 1]", entry, what, p);
}

inline void check_return(const char* entry, int rc, int allowed_other = 0) {
  if (rc != 0 && rc != allowed_other) fail("%s returned %d", entry, rc);
}

// Two runs with one seed agree bit for bit.
inline void check_same(const char* entry, const Out& a, const Out& b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (bits(a[i]) != bits(b[i]))
      fail("%s gave %.17g then %.17g in results[%zu] from one seed", entry, a[i], b[i], i);
}

}  // namespace tarvik::fuzz
