#include "base/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "base/file_lock.h"

namespace plova::rt {

namespace {

std::string base_name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Moves size bytes through `step`, which transfers what is left after `done` bytes and returns
// the system call's count. Stops early where the call moves nothing (the end of a file) or fails.
template <typename Step>
ssize_t transfer_whole(size_t size, Step step) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = retry_interrupted([&] { return step(done); });
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool wrote_whole(ssize_t written, size_t size) {
  if (written < 0) return false;
  if (static_cast<size_t>(written) == size) return true;
  errno = EIO;
  return false;
}

// Renames from to to unless to exists. Where the file system cannot rename that way, a hard
// link does the same; errno tells why it failed (EEXIST when the name is taken).
bool move_without_replacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

}  // namespace

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void sync_directory_of(const std::string& path) {
  const int fd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

Status system_error(std::string_view operation, const std::string& path, ErrorKind kind) {
  const int err = errno;
  if (kind == ErrorKind::kOther && err == ENOENT) kind = ErrorKind::kMissing;
  std::string message(operation);
  message += ' ';
  message += path;
  message += ": ";
  message += err != 0 ? std::strerror(err) : "unknown error";
  return Status::error(std::move(message), kind);
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int create_for_writing(const std::string& path, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  return fd < 0 ? -1 : fd;
}

int open_existing(const std::string& path, bool for_writing) {
  const int fd = ::open(path.c_str(), (for_writing ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  return fd < 0 ? -1 : fd;
}

Status close_handle(int handle) {
  if (handle < 0) return Status::error("close: no open file", ErrorKind::kInvalid);
  if (::close(handle) != 0) return system_error("close", "handle " + std::to_string(handle));
  return Status::ok();
}

Status erase_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return system_error("erase", path);
  return Status::ok();
}

Status rename_file(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return system_error("rename", from + " to " + to);
  return Status::ok();
}

bool write_whole(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  return wrote_whole(
      transfer_whole(size, [&](size_t done) { return ::write(fd, bytes + done, size - done); }),
      size);
}

bool write_whole_at(int fd, const void* data, size_t size, off_t offset) {
  const auto* bytes = static_cast<const char*>(data);
  return wrote_whole(transfer_whole(size,
                                    [&](size_t done) {
                                      return ::pwrite(fd, bytes + done, size - done,
                                                      offset + static_cast<off_t>(done));
                                    }),
                     size);
}

ssize_t read_whole_at(int fd, void* data, size_t size, off_t offset) {
  auto* bytes = static_cast<char*>(data);
  return transfer_whole(size, [&](size_t done) {
    return ::pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
  });
}

Status write_all_at(int fd, const void* data, size_t size, off_t offset, const std::string& path) {
  if (!write_whole_at(fd, data, size, offset)) {
    return system_error("write", path, ErrorKind::kWrite);
  }
  return Status::ok();
}

Status read_exact_at(int fd, void* data, size_t size, off_t offset, const std::string& path) {
  const ssize_t got = read_whole_at(fd, data, size, offset);
  if (got < 0) return system_error("read", path, ErrorKind::kUnreadable);
  if (static_cast<size_t>(got) < size) {
    return Status::error("read " + path + ": file ends early", ErrorKind::kDamaged);
  }
  return Status::ok();
}

namespace {

// Whether a link was made by the user running the program or by the system, not planted by
// anybody else.
bool is_own_link(const struct stat& link) { return link.st_uid == ::geteuid() || link.st_uid == 0; }

// Follows the links at path for as long as `follow` accepts them.
template <typename Follow>
Result<std::string> resolve_links(const std::string& path, Follow follow) {
  std::string current = path;
  // The same bound the kernel puts on a chain of links.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || !follow(st)) return current;
    std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
    if (n < 0) return system_error("read link", current);
    std::string target(buffer.data(), static_cast<size_t>(n));
    if (target.empty()) return Status::error("read link " + current + ": empty link");
    current = target.front() == '/' ? target : directory_of(current) + "/" + target;
  }
  errno = ELOOP;
  return system_error("resolve", path);
}

}  // namespace

Result<std::string> resolve_symlinks(const std::string& path) {
  return resolve_links(path, [](const struct stat&) { return true; });
}

Result<std::string> resolve_own_links(const std::string& path) {
  return resolve_links(path, is_own_link);
}

namespace {
// Appends are handed to the disk in steps of this many bytes.
constexpr off_t kWritebackBytes = off_t{8} << 20;
}  // namespace

AtomicFile::AtomicFile(int fd, std::string temp_path, std::string target)
    : fd_(fd), temp_path_(std::move(temp_path)), target_(std::move(target)) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      temp_path_(std::move(other.temp_path_)),
      target_(std::move(other.target_)),
      written_(other.written_),
      started_(other.started_) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::exchange(other.fd_, -1);
    temp_path_ = std::move(other.temp_path_);
    target_ = std::move(other.target_);
    written_ = other.written_;
    started_ = other.started_;
  }
  return *this;
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(temp_path_.c_str());
  fd_ = -1;
}

Result<AtomicFile> AtomicFile::begin(const std::string& path, mode_t mode, Links links) {
  auto target = links == Links::kFollow ? resolve_own_links(path) : Result<std::string>(path);
  if (!target) return target.status();
  const std::string dir = directory_of(*target);
  const std::string prefix = "." + base_name_of(*target) + ".";
  (void)remove_unused_temporaries(dir, prefix);
  std::string pattern = dir + "/" + prefix + "XXXXXX";
  const int fd = create_locked_temporary(pattern);
  if (fd < 0) return system_error("create", pattern, ErrorKind::kWrite);
  struct stat st {};
  const bool replaces_file = ::lstat(target->c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const mode_t final_mode = replaces_file ? (st.st_mode & 0777) : mode;
  AtomicFile file(fd, pattern, *target);
  if (::fchmod(fd, final_mode) != 0) return system_error("set permissions of", pattern);
  return file;
}

Status AtomicFile::append(std::string_view bytes) {
  if (fd_ < 0) return Status::error("write " + target_ + ": file already closed");
  if (!write_whole(fd_, bytes.data(), bytes.size())) {
    return system_error("write", temp_path_, ErrorKind::kWrite);
  }
  written_ += static_cast<off_t>(bytes.size());
  if (written_ - started_ >= kWritebackBytes) {
    // Only a hint: where the system cannot, the flush at commit() does it all.
    (void)::sync_file_range(fd_, started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
    started_ = written_;
  }
  return Status::ok();
}

Status AtomicFile::commit() { return finish(true); }

Status AtomicFile::commit_new() { return finish(false); }

Status AtomicFile::finish(bool replace) {
  if (fd_ < 0) return Status::error("write " + target_ + ": file already closed");
  if (::fsync(fd_) != 0) {
    Status failed = system_error("flush", temp_path_, ErrorKind::kWrite);
    discard();
    return failed;
  }
  // The handle, and with it the lock, stays open until the rename: a clean-up of leftovers by
  // another copy never takes the file away before it is in place.
  if (!(replace ? ::rename(temp_path_.c_str(), target_.c_str()) == 0
                : move_without_replacing(temp_path_, target_))) {
    const ErrorKind kind = errno == EEXIST ? ErrorKind::kExists : ErrorKind::kWrite;
    Status failed = system_error(replace ? "replace" : "create", target_, kind);
    discard();
    return failed;
  }
  ::close(std::exchange(fd_, -1));
  sync_directory_of(target_);
  return Status::ok();
}

Status replace_file_atomically(const std::string& path, std::string_view contents, mode_t mode,
                               Links links) {
  auto file = AtomicFile::begin(path, mode, links);
  if (!file) return file.status();
  if (Status s = file->append(contents); !s) return s;
  return file->commit();
}

// --------------------------------------------------------------------------------------------
// Outputs

namespace {

bool is_stream_mode(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISSOCK(mode); }

// Whether every link on the way from path is the user's or the system's own. The kernel's own
// links (/proc/self/fd/1, naming "pipe:[...]") lead nowhere lstat can go, and end the walk.
bool only_own_links(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (!is_own_link(st)) return false;
    std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
    if (n <= 0) return true;
    std::string target(buffer.data(), static_cast<size_t>(n));
    current = target.front() == '/' ? target : directory_of(current) + "/" + target;
  }
  return false;
}

}  // namespace

bool OutputFile::names_stream(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (is_stream_mode(st.st_mode)) return true;
  return S_ISLNK(st.st_mode) && only_own_links(path) && ::stat(path.c_str(), &st) == 0 &&
         is_stream_mode(st.st_mode);
}

Result<OutputFile> OutputFile::begin(const std::string& path) {
  if (names_stream(path)) {
    // Never made, never emptied: a name that became a regular file meanwhile is not written.
    const int fd =
        retry_interrupted([&] { return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) return system_error("open", path, ErrorKind::kWrite);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !is_stream_mode(st.st_mode)) {
      ::close(fd);
      return Status::error("open " + path + ": changed while it was opened", ErrorKind::kWrite);
    }
    return OutputFile(fd, path);
  }
  auto file = AtomicFile::begin(path, kOwnerOnly, Links::kReplace);
  if (!file) return file.status();
  return OutputFile(std::move(file.value()));
}

OutputFile::OutputFile(AtomicFile file) : path_(file.target()), file_(std::move(file)) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : stream_(std::exchange(other.stream_, -1)),
      path_(std::move(other.path_)),
      file_(std::move(other.file_)) {
  other.file_.reset();
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (stream_ >= 0) ::close(stream_);
    stream_ = std::exchange(other.stream_, -1);
    path_ = std::move(other.path_);
    file_ = std::move(other.file_);
    other.file_.reset();
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (stream_ >= 0) ::close(stream_);
}

int OutputFile::fd() const { return stream_ >= 0 ? stream_ : (file_ ? file_->fd() : -1); }

Status OutputFile::append(std::string_view bytes) {
  if (file_) return file_->append(bytes);
  if (stream_ < 0) return Status::error("write " + path_ + ": file already closed");
  if (!write_whole(stream_, bytes.data(), bytes.size())) {
    return system_error("write", path_, ErrorKind::kWrite);
  }
  return Status::ok();
}

Status OutputFile::commit() {
  if (file_) return file_->commit();
  if (stream_ < 0) return Status::error("write " + path_ + ": file already closed");
  if (::close(std::exchange(stream_, -1)) != 0 && errno != EINTR) {
    return system_error("write", path_, ErrorKind::kWrite);
  }
  return Status::ok();
}

}  // namespace plova::rt
