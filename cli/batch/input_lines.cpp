/*
 * Splits the input into numbered data lines, reading it in chunks of up to 64 KiB. next_read takes
 * lines from the buffer without touching the descriptor; when it returns nothing, read_more has to
 * fetch more. After read_more reports the end, next_read must be called again, since only then
 * does it give out a last line without a newline.
 */
#include "input_lines.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "report.hpp"

namespace tarvik::cli::batch {

InputLines::InputLines(const std::string& path) {
  if (path.empty() || path == "-") {
    fd_ = STDIN_FILENO;
  } else {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw HostError("cannot open '" + path + "': " + std::strerror(errno));
    owned_ = true;
  }
  struct stat info {};
  // Standard input redirected from a file gets a size here too.
  if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
    size_ = static_cast<std::uint64_t>(info.st_size);
  }
}

InputLines::~InputLines() {
  if (owned_) ::close(fd_);
}

bool InputLines::read_more() {
  if (at_end_) return false;
  // Taken bytes are dropped first; searched_ counts from start_ and so stays right.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw HostError(std::string("cannot read the input: ") + std::strerror(errno));
    if (n == 0) {
      at_end_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
}

std::optional<DataLine> InputLines::next_read() {
  for (;;) {
    // Only bytes not searched before are searched, so a long line that
    // arrives in many reads costs its length once.
    const std::size_t end = buffer_.find('\n', start_ + searched_);
    if (end == std::string::npos && !at_end_) {
      searched_ = buffer_.size() - start_;
      return std::nullopt;
    }
    // A final newline leaves nothing behind it, so no extra empty line is counted.
    if (end == std::string::npos && start_ == buffer_.size()) return std::nullopt;
    const std::size_t stop = end == std::string::npos ? buffer_.size() : end;
    std::string text = buffer_.substr(start_, stop - start_);
    const std::size_t next = end == std::string::npos ? buffer_.size() : end + 1;
    taken_ += next - start_;
    start_ = next;
    searched_ = 0;
    ++number_;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos || text[first] == '#') continue;
    return DataLine{number_, std::move(text), taken_};
  }
}

}  // namespace tarvik::cli::batch
