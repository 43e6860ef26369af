// What every fuzz target shares: the entry point libFuzzer calls, a check that stops the run
// when an invariant breaks, a private scratch directory for targets that work on files, and
// small byte helpers. A broken invariant aborts, so libFuzzer keeps the input as a crash and the
// replay test fails on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace plova::fuzz {

// Aborts with the message when ok is false.
void check(bool ok, std::string_view what);

// A directory of this process's own, made on first use (on /dev/shm when there is one, so that
// the many small writes and syncs cost little) and removed when the process ends.
const std::string& scratch_dir();
// scratch_dir() + "/" + name.
std::string scratch_path(std::string_view name);

// Replaces the file at path with bytes; aborts when it cannot be written (the scratch directory
// is the harness's own, so a failure there is the harness's fault, not the code's under test).
void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);

// A strict UTF-8 check of the harness's own: no overlong forms, no surrogates, nothing past
// U+10FFFF.
bool valid_utf8(std::string_view text);

// Reads the input front to back; past its end every read yields zeros or nothing.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  bool empty() const { return bytes_.empty(); }
  std::uint8_t byte();
  std::uint16_t u16();
  // Up to n bytes.
  std::string_view take(std::size_t n);
  std::string_view rest() { return take(bytes_.size()); }

 private:
  std::string_view bytes_;
};

}  // namespace plova::fuzz
