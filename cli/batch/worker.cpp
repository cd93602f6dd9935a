/*
 * Forks the worker processes of a batch and runs their side of the exchange. A worker loads the
 * library, sends one hello, then reads requests from its socket and answers them one by one in the
 * order they came. Its loop ends when the runner closes the other end of the socket or a reply
 * cannot be sent.
 */
#include "worker.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include "channel.hpp"

namespace tarvik::cli::batch {
namespace {

// The row of one line and its status, as a single run of the line would end.
Reply run_line(const WorkerSetup& setup, Host& host, const Request& request) {
  const auto start = std::chrono::steady_clock::now();
  Reply reply;
  reply.seq = request.seq;
  auto fail = [&](int status, const std::string& message) {
    reply.status = status;
    reply.tail = setup.format->tail(status, message, nullptr);
  };
  try {
    setup.command->input->take_line(request.text);
    const Report report = run_test(*setup.command, host);
    // A field the header lacks throws here as well, and the last handler turns that into a failed
    // row.
    reply.tail = setup.format->tail(0, "", &report);
  } catch (const StatusError& e) {
    fail(exit_code_of(e), e.what());
  } catch (const UsageError& e) {
    fail(kExitUsage, e.what());
  } catch (const std::bad_alloc&) {
    // Must stand before the std::exception handler, which would catch it too.
    fail(8, "the host ran out of memory");
  } catch (const std::exception& e) {
    fail(kExitHost, e.what());
  }
  // The runner averages these times to decide how many lines a worker holds at once.
  reply.micros = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                std::chrono::steady_clock::now() - start)
                                                .count());
  return reply;
}

[[noreturn]] void worker_main(const WorkerSetup& setup, int socket) {
  Host host(*setup.options);
  Hello hello;
  try {
    // Loaded before any request, so a failure travels in the hello and ends the run instead of
    // failing each line.
    host.library();
  } catch (const std::exception& e) {
    hello.status = kExitHost;
    hello.message = e.what();
  }
  std::string out;
  encode(out, hello);
  if (!send_all(socket, out) || hello.status != 0) ::_exit(0);

  std::string in;
  std::size_t start = 0;
  char buffer[1 << 16];
  for (;;) {
    Request request;
    const std::size_t used = decode(std::string_view(in).substr(start), request);
    // No whole request is left: only now are the used bytes dropped, so requests that arrived
    // together are decoded without moving the buffer each time.
    if (used == 0) {
      in.erase(0, start);
      start = 0;
      const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      in.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    start += used;
    // Each row goes out before the next line starts, so the runner knows the
    // line a worker was on when it died.
    const Reply reply = run_line(setup, host, request);
    out.clear();
    encode(out, reply);
    if (!send_all(socket, out)) break;
  }
  ::_exit(0);
}

}  // namespace

WorkerProcess start_worker(const WorkerSetup& setup, const std::vector<int>& inherited) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    throw HostError(std::string("cannot make a socket for a worker: ") + std::strerror(errno));
  }
  // Text still buffered at the fork would be copied into the child and could come out twice.
  std::cout.flush();
  std::fflush(stdout);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    // Kept because close may overwrite errno.
    const int error = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    throw HostError(std::string("cannot start a worker: ") + std::strerror(error));
  }
  if (pid == 0) {
    // A worker whose runner is gone has nobody to answer.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The runner may have died before prctl took effect, and then no signal would come; a changed
    // parent shows it.
    if (::getppid() != parent) ::_exit(0);
    // A copy of another worker's socket kept here would hide the runner's close from that worker,
    // and the runner would wait for its end forever.
    for (int fd : inherited) ::close(fd);
    ::close(fds[0]);
    worker_main(setup, fds[1]);
  }
  ::close(fds[1]);
  return {pid, fds[0]};
}

std::string describe_end(int wait_status) {
  if (WIFSIGNALED(wait_status)) {
    const int signal = WTERMSIG(wait_status);
    const char* name = ::strsignal(signal);
    return "was killed by signal " + std::to_string(signal) + " (" + (name ? name : "unknown") +
           ")";
  }
  if (WIFEXITED(wait_status)) {
    return "exited with status " + std::to_string(WEXITSTATUS(wait_status)) + " before answering";
  }
  return "stopped before answering";
}

}  // namespace tarvik::cli::batch
