// base/ is the ground floor of the run-time: results, the clock, DOS paths, file services and
// locks, host files, character sets (code page 437, UTF-8 and the others through iconv), text
// wrap and helper threads. Every other floor stands on it; it stands on the system alone.
//
// Host file handles for text transfers and file replacements: a
// file opened for reading only when it is a regular file (never blocking on a FIFO or device),
// and stream buffers over a handle with bounded memory. Making a rename durable
// (sync_directory_of) comes with the plain file services.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <streambuf>
#include <string>

#include "base/file_ops.h"

// A test program may define this to stand in for read(2) wherever HandleReadBuffer reads, so
// that a read can fail part way through a file as no ordinary file does; the program itself
// leaves it undefined and reads the handle.
extern "C" [[gnu::weak]] ssize_t plova_test_read(int handle, void* buffer, std::size_t size);

namespace plova::rt {

// Opens path for reading when it names a regular file (symlinks followed); -1 otherwise or when
// it cannot be opened. Opening never waits: a FIFO or device is refused, not read.
int open_regular_for_reading(const std::string& path);

// Gives `to` the permission bits of `from`; false when either cannot be reached.
bool copy_permissions(const std::string& from, const std::string& to);

// Reads a handle through a fixed buffer. A failed read makes the stream bad (never merely at
// its end), and it is not read again until the stream is put at another position; failed() and
// error() tell why. A handle of a regular file can be read again from any position.
class HandleReadBuffer : public std::streambuf {
 public:
  explicit HandleReadBuffer(int handle) : handle_(handle) {}
  bool failed() const { return failed_; }
  // The system's reason for the failed read ("Input/output error"), or empty.
  std::string error() const;

 protected:
  int_type underflow() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

 private:
  int handle_;
  bool failed_ = false;
  int errno_ = 0;
  std::array<char, 64 * 1024> buffer_{};
};

// Writes to a handle through a fixed buffer; a failed write makes the stream bad.
class HandleWriteBuffer : public std::streambuf {
 public:
  explicit HandleWriteBuffer(int handle);
  ~HandleWriteBuffer() override = default;

 protected:
  int_type overflow(int_type ch) override;
  int sync() override;

 private:
  bool drain();

  int handle_;
  std::array<char, 64 * 1024> buffer_{};
};

}  // namespace plova::rt
