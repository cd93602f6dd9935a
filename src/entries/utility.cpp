// Small entries that let a host check that values travel both ways through
// the calling convention.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "frame/beep.hpp"
#include "frame/call.hpp"
#include "frame/counts.hpp"
#include "frame/state.hpp"
#include "tarvik.h"

using namespace tarvik;

namespace {

// The listing of the permutations of 1..n in the order of Heap's method, cut
// after the last whole line that fits in a message buffer.
class PermutationListing {
 public:
  explicit PermutationListing(std::int32_t n) : a_(static_cast<std::size_t>(n)) {
    std::iota(a_.begin(), a_.end(), 1);
    text_ = " ";
  }

  std::string run() {
    if (!a_.empty()) {
      visit();
      if (a_.size() >= 2) level(a_.size());
    }
    return std::move(text_);
  }

 private:
  void visit() {
    std::string line;
    for (std::size_t i = 0; i < a_.size(); ++i) {
      line += std::to_string(a_[i]);
      line += i + 1 < a_.size() ? ' ' : '\n';
    }
    if (text_.size() + line.size() >= frame::kMessageSize) {
      full_ = true;
      return;
    }
    text_ += line;
  }

  void level(std::size_t m) {
    for (std::size_t i = 0; !full_; ++i) {
      if (m > 2) level(m - 1);
      if (full_ || i == m - 1) return;
      std::swap(a_[m - 1], a_[m % 2 == 1 ? 0 : i]);
      visit();
    }
  }

  std::vector<std::int32_t> a_;
  std::string text_;
  bool full_ = false;
};

// A line of n numbers takes at least 2n characters; beyond this no line fits
// after the leading blank.
constexpr std::int32_t kLongestListedPermutation = (frame::kMessageSize - 2) / 2;

}  // namespace

int perms(const double* n, char* listing) {
  return frame::guarded([&] {
    std::int32_t size = frame::read_count(n);
    if (size < 0 || size > kLongestListedPermutation) size = 0;
    const std::string text = PermutationListing(size).run();
    std::memcpy(listing, text.c_str(), text.size() + 1);
    auto& message = frame::state().status_message;
    message[0] = ' ';
    message[1] = '\0';
  });
}

int sumsq(const double* /*ignored*/, double* out) {
  for (int i = 0; i < 10; ++i) out[i] = std::pow(static_cast<double>(i), 2.0);
  return 0;
}

int product(double* out, const double* in, const double* n, const double* scale) {
  auto& choice = frame::state().generators.choice;
  const std::int32_t size = frame::read_count(n);
  for (std::int32_t i = 0; i < size; ++i) out[i] = (in[i] * *scale) * choice;
  frame::console_beep(0, 0);
  // The selector wraps past the largest 32-bit value.
  choice = static_cast<std::int32_t>(static_cast<std::uint32_t>(choice) + 1U);
  return 0;
}

int testfn(void) { return 0; }
