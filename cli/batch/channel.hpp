// What the batch runner and its workers say to each other over a socket: a
// line to run, the row it gave, and a worker's word that it is ready.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvik::cli::batch {

// One data set: its place in the run and its text.
struct Request {
  std::uint64_t seq = 0;
  std::string text;
};

// The row of one data set, formatted as it is printed but for the line's
// number (RowFormat::tail), which the runner adds.
struct Reply {
  std::uint64_t seq = 0;
  std::int32_t status = 0;
  std::uint32_t micros = 0;  // the worker's time on it
  std::string tail;
};

// A worker's first message: status 0 once the library is loaded, else the
// host's exit code and why.
struct Hello {
  std::int32_t status = 0;
  std::string message;
};

void encode(std::string& out, std::uint64_t seq, std::string_view text);  // a Request
void encode(std::string& out, const Reply& reply);
void encode(std::string& out, const Hello& hello);

// Decodes one message from the front of `in`; returns the bytes it took, or
// 0 when `in` does not yet hold a whole message.
std::size_t decode(std::string_view in, Request& request);
std::size_t decode(std::string_view in, Reply& reply);
std::size_t decode(std::string_view in, Hello& hello);

// Writes all of `data` to a socket, waiting as needed; false when the other
// end is gone. No SIGPIPE is raised.
bool send_all(int fd, std::string_view data);
// The same for a pipe.
bool write_all(int fd, std::string_view data);

}  // namespace tarvik::cli::batch
