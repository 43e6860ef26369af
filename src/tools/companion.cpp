#include "tools/companion.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#ifndef PLOVA_VERSION
#define PLOVA_VERSION "unknown"
#endif

namespace plova::tools {
namespace {

void say(std::FILE* to, std::string_view text) { std::fwrite(text.data(), 1, text.size(), to); }

// Standard output written and flushed; on failure, the system's reason.
std::string flush_output() {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return {};
  return errno != 0 ? std::strerror(errno) : "write error";
}

int run_body(const Companion& companion, const std::vector<std::string>& args,
             const std::function<int(const std::vector<std::string>&)>& body) {
  try {
    return body(args);
  } catch (const WrongArguments& wrong) {
    if (*wrong.what() != '\0') {
      std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(companion.name.size()),
                   companion.name.data(), wrong.what());
    }
    say(stderr, companion.usage);
    return kWrongArguments;
  } catch (const std::bad_alloc&) {
    return fail(companion, "out of memory");
  } catch (const std::exception& error) {
    return fail(companion, error.what());
  } catch (...) {
    return fail(companion, "stopped by an unexpected failure");
  }
}

}  // namespace

std::string_view plova_version() { return PLOVA_VERSION; }

std::optional<std::string> option_value(const std::vector<std::string>& args, std::size_t& i,
                                        std::string_view name) {
  const std::string& arg = args[i];
  if (arg == name) {
    if (i + 1 >= args.size()) throw WrongArguments(std::string(name) + " needs a value");
    return args[++i];
  }
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    return arg.substr(name.size() + 1);
  }
  return std::nullopt;
}

std::string book_code(std::string_view value) {
  const char c = value.size() == 1 ? value[0] : '\0';
  if (c == '!' || (c >= 'A' && c <= 'Z')) return std::string(1, c);
  if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
  throw WrongArguments("--book takes one letter, the book's code, or ! for the entries in no book");
}

int fail(const Companion& companion, std::string_view message) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(companion.name.size()),
               companion.name.data(), static_cast<int>(message.size()), message.data());
  return kFailed;
}

int run_companion(const Companion& companion, int argc, char** argv,
                  const std::function<int(const std::vector<std::string>& args)>& body) {
  // A write past a size limit or into a closed pipe then fails with EFBIG or EPIPE, and the
  // program says so and cleans up, instead of dying on the signal.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    say(stdout, companion.usage);
    say(stdout, companion.help);
    const std::string failed = flush_output();
    return failed.empty() ? kDone : fail(companion, "cannot write standard output: " + failed);
  }
  if (!args.empty() && args[0] == "--version") {
    std::printf("%.*s (PLOVA) %.*s\n", static_cast<int>(companion.name.size()),
                companion.name.data(), static_cast<int>(plova_version().size()),
                plova_version().data());
    const std::string failed = flush_output();
    return failed.empty() ? kDone : fail(companion, "cannot write standard output: " + failed);
  }
  const int status = run_body(companion, args, body);
  const std::string failed = flush_output();
  // A body that failed has said why already (often this very write).
  if (!failed.empty() && status == kDone) {
    return fail(companion, "cannot write standard output: " + failed);
  }
  return status;
}

}  // namespace plova::tools
