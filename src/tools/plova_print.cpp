// plova-print: lays out a captured printout (the bytes a printer would have received, such as
// the file LPT1.PRN) and writes it as a PDF, one page per form, on the system's paper.
//
//   plova-print INPUT OUTPUT.pdf

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "printing/paper_size.h"
#include "printing/pdf_printout.h"
#include "tools/companion.h"

namespace {

const plova::tools::Companion kCompanion{
    "plova-print", "usage: plova-print INPUT OUTPUT.pdf\n",
    "Lays out INPUT, the bytes a printer would have received (such as the file LPT1.PRN that\n"
    "plova writes when no printer is there), as a printer would, and writes it to OUTPUT.pdf\n"
    "as a PDF on the system's paper, one page per form.\n"};

struct Input {
  std::string bytes;
  std::string error;  // the system's reason when the input could not be read
};

Input read_input(const char* path) {
  Input input;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    input.error = std::strerror(errno);
    return input;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      input.error = std::strerror(errno);
      break;
    }
    input.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return input;
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int print(const std::string& input_path, const std::string& output_path) {
  const Input input = read_input(input_path.c_str());
  if (!input.error.empty()) {
    return plova::tools::fail(kCompanion, "cannot read " + input_path + ": " + input.error);
  }
  const plova::rt::PrintResult written = plova::rt::write_pdf_file(
      input.bytes, plova::rt::system_paper(), base_name(input_path), output_path);
  if (!written.ok()) {
    return plova::tools::fail(kCompanion, "cannot write " + output_path + ": " + written.reason);
  }
  return plova::tools::kDone;
}

}  // namespace

int main(int argc, char** argv) {
  return plova::tools::run_companion(kCompanion, argc, argv,
                                     [](const std::vector<std::string>& args) {
                                       if (args.size() != 2) throw plova::tools::WrongArguments("");
                                       return print(args[0], args[1]);
                                     });
}
