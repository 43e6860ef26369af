#include "base/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ios>

namespace plova::rt {

int open_regular_for_reading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool copy_permissions(const std::string& from, const std::string& to) {
  struct stat st {};
  return ::stat(from.c_str(), &st) == 0 && ::chmod(to.c_str(), st.st_mode & 07777) == 0;
}

HandleReadBuffer::int_type HandleReadBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (failed_) throw std::ios_base::failure(error());
  const ssize_t n = retry_interrupted([&] {
    return plova_test_read != nullptr ? plova_test_read(handle_, buffer_.data(), buffer_.size())
                                      : ::read(handle_, buffer_.data(), buffer_.size());
  });
  if (n < 0) {
    failed_ = true;
    errno_ = errno;
    // The stream catches it and goes bad.
    throw std::ios_base::failure(error());
  }
  if (n == 0) return traits_type::eof();
  setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
  return traits_type::to_int_type(*gptr());
}

std::string HandleReadBuffer::error() const {
  return failed_ ? std::string(std::strerror(errno_)) : std::string();
}

HandleReadBuffer::pos_type HandleReadBuffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                     std::ios_base::openmode which) {
  const pos_type failed(off_type(-1));
  if (!(which & std::ios_base::in) || failed_) return failed;
  off_type target = off;
  if (dir == std::ios_base::cur) {
    const off_t at = ::lseek(handle_, 0, SEEK_CUR);
    if (at < 0) return failed;
    // The handle stands after what the buffer holds; the stream stands at the buffer's cursor.
    target += at - (egptr() - gptr());
    if (off == 0) return pos_type(target);
  } else if (dir == std::ios_base::end) {
    const off_t end = ::lseek(handle_, 0, SEEK_END);
    if (end < 0) return failed;
    target += end;
  }
  return seekpos(pos_type(target), which);
}

HandleReadBuffer::pos_type HandleReadBuffer::seekpos(pos_type pos, std::ios_base::openmode which) {
  const pos_type failed(off_type(-1));
  if (!(which & std::ios_base::in) || off_type(pos) < 0) return failed;
  if (::lseek(handle_, off_t(off_type(pos)), SEEK_SET) < 0) return failed;
  // Read from a new place, the file is tried again.
  failed_ = false;
  setg(buffer_.data(), buffer_.data(), buffer_.data());
  return pos;
}

HandleWriteBuffer::HandleWriteBuffer(int handle) : handle_(handle) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool HandleWriteBuffer::drain() {
  if (!write_whole(handle_, pbase(), static_cast<size_t>(pptr() - pbase()))) return false;
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return true;
}

HandleWriteBuffer::int_type HandleWriteBuffer::overflow(int_type ch) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

int HandleWriteBuffer::sync() { return drain() ? 0 : -1; }

}  // namespace plova::rt
