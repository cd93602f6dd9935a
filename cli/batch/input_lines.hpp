// The data sets of a batch run: the lines of a file or of standard input
// that are neither blank nor comments. The runner reads a pipe only when it
// has something to read, so rows keep flowing while a producer is slow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvik::cli::batch {

struct DataLine {
  std::uint64_t number = 0;  // counted from 1 over every line of the input
  std::string text;
  std::uint64_t end = 0;  // the bytes of the input up to the end of this line
};

class InputLines {
 public:
  // Opens `path`, or standard input for "" or "-"; throws HostError when the
  // file cannot be opened.
  explicit InputLines(const std::string& path);
  ~InputLines();
  InputLines(const InputLines&) = delete;
  InputLines& operator=(const InputLines&) = delete;

  // The next data set among the bytes read so far (the last line of the
  // input may lack its newline), or nothing.
  std::optional<DataLine> next_read();
  // Reads once from the input, waiting when nothing is there yet; false at
  // its end. Throws HostError when the input cannot be read.
  bool read_more();
  // The input is read to its end and every data set taken.
  bool done() const { return at_end_ && start_ == buffer_.size(); }

  int fd() const { return fd_; }
  // Whether a read can wait (a pipe or a terminal rather than a file).
  bool can_wait() const { return !size_; }
  // The input's size when it is a regular file.
  std::optional<std::uint64_t> size() const { return size_; }

 private:
  int fd_ = -1;
  bool owned_ = false;
  bool at_end_ = false;
  std::string buffer_;
  std::size_t start_ = 0;     // the first byte not yet taken
  std::size_t searched_ = 0;  // bytes from start_ known to hold no newline
  std::uint64_t number_ = 0;
  std::uint64_t taken_ = 0;
  std::optional<std::uint64_t> size_;
};

}  // namespace tarvik::cli::batch
