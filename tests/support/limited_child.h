// Runs part of a test in a child process whose files may not grow past a size (RLIMIT_FSIZE, as
// `ulimit -f` sets it), so that a write is cut short where the limit falls. SIGXFSZ is ignored
// there as the program ignores it, and the write fails with "File too large".
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace plova::testing {

// What `work` returned in the child, or how the child ended when it did not return.
inline std::string in_child_with_file_size_limit(rlim_t limit,
                                                 const std::function<std::string()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit most{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &most) != 0) ::_exit(2);
    std::string said;
    try {
      said = work();
    } catch (...) {
      ::_exit(3);
    }
    const char* at = said.data();
    for (std::size_t left = said.size(); left > 0;) {
      const ssize_t n = ::write(fds[1], at, left);
      if (n <= 0) ::_exit(4);
      at += n;
      left -= static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "the child ended with status " + std::to_string(status);
  }
  return said;
}

}  // namespace plova::testing
