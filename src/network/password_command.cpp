#include "network/password_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/file_ops.h"

extern char** environ;

namespace plova::rt {
namespace {

// More than any password; the rest of a longer output is read and dropped.
constexpr std::size_t kOutputLimit = 64 * 1024;

Result<std::string> failed(const std::string& command, const std::string& why) {
  return Result<std::string>::error("the password-command \"" + command + "\" " + why);
}

}  // namespace

Result<std::string> run_password_command(const std::string& command) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0)
    return failed(command, std::string("could not start: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t child = -1;
  const int spawned =
      posix_spawn(&child, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  if (spawned != 0) {
    ::close(pipe_ends[0]);
    return failed(command, std::string("could not start: ") + std::strerror(spawned));
  }
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t got =
        retry_interrupted([&] { return ::read(pipe_ends[0], buffer, sizeof buffer); });
    if (got <= 0) break;
    if (output.size() < kOutputLimit) output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  if (retry_interrupted([&] { return ::waitpid(child, &status, 0); }) < 0) {
    return failed(command, "was lost while it ran");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return failed(command, WIFEXITED(status)
                               ? "ended with status " + std::to_string(WEXITSTATUS(status))
                               : std::string("was stopped by a signal"));
  }
  const std::size_t end = output.find_first_of("\r\n");
  std::string password = output.substr(0, end);
  // The rest of what it wrote is wiped before the memory is given back.
  std::fill(output.begin(), output.end(), '\0');
  if (password.empty()) return failed(command, "wrote no password");
  return password;
}

}  // namespace plova::rt
