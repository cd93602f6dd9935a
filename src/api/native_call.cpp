/*
 * Carries a call from the caller's options to the caller's record. The constructor reads the
 * controls, starts the budget and keeps a refusal as text until run() delivers it. The body then
 * works on a local record, and the caller's own record is written only at the end. Each ending,
 * whether a refusal, an engine's ending or a plain status, passes through finish(int), which
 * stamps status and time and copies out what fits.
 */
#include "api/native_call.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace tarvik::api {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The least record a caller may pass: its size and its status.
constexpr std::size_t kLeastResult = offsetof(tarvik_result, status) + sizeof(int);

// Rounding may carry a probability a hair past its range; nothing the
// caller reads lies outside [0, 1].
void clamp_probability(double& p) {
  // NaN fails both comparisons and so stays NaN, which keeps a probability that was not computed
  // apart from a real 0 or 1.
  if (p < 0) p = 0;
  if (p > 1) p = 1;
}

void clamp_probabilities(tarvik_result& r) {
  for (double* p : {&r.pvalue, &r.pvalue_low, &r.pvalue_high, &r.pvalue_less, &r.pvalue_greater,
                    &r.pvalue_two_sided, &r.estimate, &r.estimate_plus_one, &r.table_probability,
                    &r.probability_below, &r.probability_equal, &r.probability_above}) {
    clamp_probability(*p);
  }
}

}  // namespace

void clear_result(tarvik_result& r) {
  // The texts are cleared by their first byte: a short call should not pay
  // for a kilobyte it never uses.
  std::memset(&r, 0, offsetof(tarvik_result, note));
  r.note[0] = '\0';
  r.message[0] = '\0';
  r.size = sizeof r;
  // Zeroed bytes would read as 0.0, a possible p-value, so the numbers a call may leave unset
  // start as NaN instead.
  for (double* d : {&r.statistic, &r.pvalue, &r.pvalue_low, &r.pvalue_high, &r.pvalue_less,
                    &r.pvalue_greater, &r.pvalue_two_sided, &r.estimate, &r.estimate_plus_one,
                    &r.confidence_level, &r.table_probability, &r.rank_sum, &r.expectation,
                    &r.centre, &r.probability_below, &r.probability_equal, &r.probability_above,
                    &r.median, &r.brown_mood_t, &r.subtrees_accepted}) {
    *d = kNaN;
  }
  r.elapsed = 0;
}

std::string plain_message(const std::string& legacy) {
  // The order matters: trailing newlines must go before the tail can match at the end, and
  // removing the tail may bare another newline. "Bad table.\n  Job aborted\n" loses its last
  // newline, then the tail, then the newline turned blank, and ends as "Bad table.".
  std::string text = legacy;
  const std::string tail = "  Job aborted";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
    text.erase(text.size() - tail.size());
  }
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

namespace {

// The caller's options, or the defaults when they are refused (the refusal
// is then in `why`).
Controls controls_of(const tarvik_options* options, std::string& why) {
  Controls c;
  // Whatever read_controls left in c is dropped, so the budget, built from these controls even for
  // a refused call, starts from the defaults.
  if (!read_controls(options, c, why)) c = Controls{};
  return c;
}

}  // namespace

NativeCall::NativeCall(const tarvik_options* options, tarvik_result* result)
    : controls_(controls_of(options, refusal_)),
      budget_(controls_.time_limit, controls_.memory_limit, controls_.progress,
              controls_.progress_data),
      caller_(result) {
  clear_result(local_);
  // An earlier refusal of the options is kept. A null result is accepted: the call runs and the
  // caller gets the returned status alone. Otherwise size is read here, so the caller must have
  // set it beforehand.
  if (refusal_.empty() && result && result->size < kLeastResult) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "The size of the result - %zu - is less than %zu; set it to sizeof(tarvik_result).",
                  result->size, kLeastResult);
    refusal_ = text;
  }
}

void NativeCall::vset_message(const char* format, std::va_list args) {
  std::vsnprintf(local_.message, sizeof local_.message, format, args);
}

int NativeCall::refuse(int status, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  vset_message(format, args);
  va_end(args);
  return finish(status);
}

void NativeCall::note(const char* format, ...) {
  char text[TARVIK_NOTE_SIZE];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const std::size_t used = std::strlen(local_.note);
  const char* separator = used ? "; " : "";
  // The text already there is terminated, so used is below the buffer's size and at least one byte
  // remains; a remark that does not fit is cut. "a" followed by "b" gives "a; b".
  std::snprintf(local_.note + used, sizeof local_.note - used, "%s%s", separator, text);
}

int NativeCall::finish(const frame::Ending& ending) {
  switch (ending.end) {
    case frame::End::complete:
      return finish(TARVIK_OK);
    case frame::End::time_limit:
      return refuse(TARVIK_TIME_LIMIT,
                    "The exact search passed the time limit of %g seconds (after %.2f seconds); "
                    "the Monte Carlo method, the auto method or a longer time limit would answer.",
                    budget_.limit(), ending.elapsed);
    case frame::End::memory_ceiling:
      // The need is rounded up and the limit down so that the message cannot show two equal
      // numbers: 100.3 against 100.1 MiB reads as 101 against 100.
      return refuse(TARVIK_SIZE_LIMIT,
                    "The exact search needs %.0f MiB, more than the memory limit of %.0f MiB; the "
                    "Monte Carlo method, the auto method or a larger memory limit would answer.",
                    std::ceil(static_cast<double>(ending.needed_bytes) / kMiB),
                    std::floor(static_cast<double>(budget_.memory_ceiling()) / kMiB));
    case frame::End::cancelled:
      return refuse(TARVIK_CANCELLED, "The progress callback cancelled the call after %.2f seconds.",
                    ending.elapsed);
    case frame::End::refused: {
      const int code = static_cast<int>(ending.code);
      // A code outside this list becomes TARVIK_INTERNAL, so a refusal cannot pass an unexpected
      // number on to the caller as its status.
      const int status = code == TARVIK_INVALID_INPUT || code == TARVIK_TIME_LIMIT ||
                                 code == TARVIK_SIZE_LIMIT || code == TARVIK_WORKSPACE ||
                                 code == TARVIK_CANCELLED
                             ? code
                             : TARVIK_INTERNAL;
      // The engine's text goes in as an argument, not as the format, so a percent sign in it is
      // printed as it stands.
      return refuse(status, "%s", plain_message(ending.message).c_str());
    }
  }
  return refuse(TARVIK_INTERNAL, "Internal error: an engine ended in an unknown way.");
}

int NativeCall::finish(int status) {
  local_.status = status;
  local_.elapsed = budget_.elapsed();
  if (status == TARVIK_OK) {
    local_.message[0] = '\0';
    clamp_probabilities(local_);
  }
  // The size is tested again because a call refused for a short record also ends here; such a
  // record is left untouched.
  if (caller_ && caller_->size >= kLeastResult) {
    const std::size_t size = std::min(caller_->size, sizeof local_);
    // The block copied below includes the size field, so it must carry the caller's value or the
    // copy would overwrite it with the library's own.
    local_.size = caller_->size;
    // The numbers as a block; each text only as far as it goes, within the
    // caller's size.
    constexpr std::size_t kTexts = offsetof(tarvik_result, note);
    std::memcpy(caller_, &local_, std::min(size, kTexts));
    auto copy_text = [&](std::size_t offset, const char* text) {
      // A record that ends before this text gets none of it; without this return the unsigned size
      // - offset would wrap to a huge length.
      if (size <= offset) return;
      const std::size_t length = std::strlen(text) + 1;
      std::memcpy(reinterpret_cast<char*>(caller_) + offset, text, std::min(length, size - offset));
    };
    copy_text(offsetof(tarvik_result, note), local_.note);
    copy_text(offsetof(tarvik_result, message), local_.message);
  }
  return status;
}

}  // namespace tarvik::api
