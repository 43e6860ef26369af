// plova-print: lays out a captured printout (the bytes a printer would have received, such as
// the file LPT1.PRN) and writes it as a PDF, one page per form, on the system's paper.
//
//   plova-print INPUT OUTPUT.pdf

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "printing/paper_size.h"
#include "printing/pdf_printout.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: plova-print INPUT OUTPUT.pdf\n");
    return kUsage;
  }
  const std::string input_path = argv[1];
  const std::string output_path = argv[2];
  const Input input = read_input(input_path.c_str());
  if (!input.error.empty()) {
    std::fprintf(stderr, "plova-print: cannot read %s: %s\n", input_path.c_str(),
                 input.error.c_str());
    return kFailed;
  }
  const plova::rt::PrintResult written = plova::rt::write_pdf_file(
      input.bytes, plova::rt::system_paper(), base_name(input_path), output_path);
  if (!written.ok()) {
    std::fprintf(stderr, "plova-print: cannot write %s: %s\n", output_path.c_str(),
                 written.reason.c_str());
    return kFailed;
  }
  return 0;
}
