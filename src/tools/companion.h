// tools/ holds the companion programs that stand beside plova: each is a main() over the
// procedures and the run-time, run in the directory where plova keeps its settings file.
//
// The frame every companion's main() runs in, so that they all keep the same rules: --help and
// --version answered alike, wrong arguments told with the usage on standard error and status 2,
// a failed write (a full drive, a size limit, a closed pipe) reported as a failure instead of
// the process dying of SIGXFSZ or SIGPIPE, and no exception ever ending the process with an
// abort: it ends with a message and status 1.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plova::tools {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;  // refused input or failed work
inline constexpr int kWrongArguments = 2;

struct Companion {
  std::string_view name;   // "plova-vcard"
  std::string_view usage;  // "usage: plova-vcard export ...\n       plova-vcard import FILE\n"
  std::string_view help;   // what --help prints after the usage
};

// Thrown while a companion reads its arguments: the message (where there is one) and the usage
// go to standard error, and the status is kWrongArguments.
class WrongArguments : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The value of the option `name` at args[i], given as "--name value" (i then moves past the
// value) or "--name=value"; nothing when args[i] is not that option. A missing value is wrong
// arguments.
std::optional<std::string> option_value(const std::vector<std::string>& args, std::size_t& i,
                                        std::string_view name);

// The book code a --book value names: one letter (either case, given as a capital) or "!" for
// the entries in no book; anything else is wrong arguments.
std::string book_code(std::string_view value);

// The version the programs answer --version with.
std::string_view plova_version();

// Runs body on the arguments after the program's name. --help or --version as the first argument
// is answered here (status 0). Standard output is flushed at the end; when it cannot be written,
// that is a failure.
int run_companion(const Companion& companion, int argc, char** argv,
                  const std::function<int(const std::vector<std::string>& args)>& body);

// Prints "<name>: <message>" on standard error; returns kFailed.
int fail(const Companion& companion, std::string_view message);

}  // namespace plova::tools
