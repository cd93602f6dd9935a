/*
 * Packs the messages between runner and workers into bytes, unpacks them, and writes byte strings
 * out whole. Numbers are copied in the machine's own byte order without padding, and a text
 * follows its 32-bit length, so both ends must agree on byte order and field order. No message
 * carries a type tag: the receiver has to know which kind comes next.
 */
#include "channel.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvik::cli::batch {
namespace {

template <class T>
void put(std::string& out, T value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

void put_text(std::string& out, std::string_view text) {
  put(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

// Reads fixed-size fields and texts from the front of a buffer, refusing to
// run past its end.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  template <class T>
  bool get(T& value) {
    // pos_ never passes the end, so this subtraction cannot wrap.
    if (in_.size() - pos_ < sizeof value) return false;
    std::memcpy(&value, in_.data() + pos_, sizeof value);
    pos_ += sizeof value;
    return true;
  }

  bool get_text(std::string& text) {
    std::uint32_t size = 0;
    if (!get(size) || in_.size() - pos_ < size) return false;
    text.assign(in_.data() + pos_, size);
    pos_ += size;
    return true;
  }

  std::size_t used() const { return pos_; }

 private:
  std::string_view in_;
  std::size_t pos_ = 0;
};

}  // namespace

// Appends, so several messages can share one buffer. The text 10,20,30 makes 8 + 4 + 8 = 20 bytes.
void encode(std::string& out, std::uint64_t seq, std::string_view text) {
  put(out, seq);
  put_text(out, text);
}

void encode(std::string& out, const Reply& reply) {
  put(out, reply.seq);
  put(out, reply.status);
  put(out, reply.micros);
  put_text(out, reply.tail);
}

void encode(std::string& out, const Hello& hello) {
  put(out, hello.status);
  put_text(out, hello.message);
}

// Even an empty text takes 12 bytes, so 0 can only mean incomplete. The request may then be partly
// filled, and decoding has to start again from the message's first byte.
std::size_t decode(std::string_view in, Request& request) {
  Reader r(in);
  if (!r.get(request.seq) || !r.get_text(request.text)) return 0;
  return r.used();
}

std::size_t decode(std::string_view in, Reply& reply) {
  Reader r(in);
  if (!r.get(reply.seq) || !r.get(reply.status) || !r.get(reply.micros) || !r.get_text(reply.tail))
    return 0;
  return r.used();
}

std::size_t decode(std::string_view in, Hello& hello) {
  Reader r(in);
  if (!r.get(hello.status) || !r.get_text(hello.message)) return 0;
  return r.used();
}

// send may take only part of the data, so each pass drops what went out and goes on with the rest.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Uses write because send works on sockets alone.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace tarvik::cli::batch
