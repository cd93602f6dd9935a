/*
 * Starts the host in a child process wired to three pipes, then feeds and drains it from one poll
 * loop until both outputs reach end of file, and only then collects the exit status. Each side
 * closes the pipe ends it does not use, because a reader sees end of file only once every copy of
 * the write end is closed.
 */
#include "host_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tarvik::cli_test {

const std::string& host_path() {
  static const std::string path = TARVIK_HOST;
  return path;
}

Outcome run_host(const std::vector<std::string>& args, const std::optional<std::string>& input) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe(in_pipe) || ::pipe(out_pipe) || ::pipe(err_pipe)) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (input) {
      ::dup2(in_pipe[0], 0);
    } else {
      const int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
    }
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // The duplicates on 0, 1 and 2 stay open. A child that kept its own copy of in_pipe[1] would
    // never see its standard input end.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      ::close(fd);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(host_path().c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (!input) ::close(in_pipe[1]);

  // Feeds standard input while draining both outputs, so no pipe fills up.
  ::signal(SIGPIPE, SIG_IGN);
  Outcome outcome;
  std::size_t written = 0;
  int in_fd = input ? in_pipe[1] : -1;
  if (in_fd >= 0) ::fcntl(in_fd, F_SETFL, O_NONBLOCK);
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  while (out_fd >= 0 || err_fd >= 0) {
    // Closing the pipe is what tells the host its input has ended. Testing before the poll lets an
    // empty input close at once.
    if (in_fd >= 0 && written == input->size()) {
      ::close(in_fd);
      in_fd = -1;
    }
    // poll ignores a negative descriptor and clears its revents, so finished streams can keep
    // their slots and the indexes below stay fixed.
    pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[1 << 14];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? outcome.out : outcome.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        (i == 0 ? out_fd : err_fd) = -1;
      }
    }
    if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = ::write(in_fd, input->data() + written, input->size() - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EAGAIN) {
        written = input->size();  // the host stopped reading
      }
    }
  }
  if (in_fd >= 0) ::close(in_fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // An abort, signal 6, gives 134.
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

}  // namespace tarvik::cli_test
