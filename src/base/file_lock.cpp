#include "base/file_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "base/file_ops.h"

namespace plova::rt {
namespace {

// A name can be given to another file between an open and its lock (another copy replaced the
// file); that many new tries are more than any real race needs.
constexpr int kTries = 8;

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether path (links followed, or not) still names the file open at fd.
bool still_named(int fd, const std::string& path, bool follow_links) {
  struct stat open_file {};
  struct stat named {};
  const int got = follow_links ? ::stat(path.c_str(), &named) : ::lstat(path.c_str(), &named);
  return ::fstat(fd, &open_file) == 0 && got == 0 && same_file(open_file, named);
}

}  // namespace

LockOutcome lock_whole_file(int fd, bool exclusive) {
  struct flock whole {};
  whole.l_type = exclusive ? F_WRLCK : F_RDLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;
  if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return LockOutcome::kLocked;
  if (errno == EAGAIN || errno == EACCES) return LockOutcome::kInUse;
  return LockOutcome::kNotSupported;
}

Result<LockedFile> open_locked(const std::string& path, std::string_view operation) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    LockedFile file;
    file.fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    file.writable = file.fd >= 0;
    if (file.fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (file.fd < 0) return system_error(operation, path);
    if (plova_test_between_open_and_lock != nullptr) plova_test_between_open_and_lock(path.c_str());
    const LockOutcome lock = lock_whole_file(file.fd, file.writable);
    if (lock == LockOutcome::kInUse) {
      ::close(file.fd);
      return Status::error(std::string(operation) + " " + path + ": " + std::string(kInUseReason));
    }
    if (lock == LockOutcome::kNotSupported || still_named(file.fd, path, true)) return file;
    ::close(file.fd);
  }
  errno = EBUSY;
  return system_error(operation, path);
}

Result<FileLock> FileLock::acquire(const std::string& path, std::string_view operation) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return FileLock();
  auto file = open_locked(path, operation);
  if (!file) return file.status();
  return FileLock(file->fd);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

int create_locked_temporary(std::string& pattern) {
  const std::string original = pattern;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    pattern = original;
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // Between its making and its lock a clean-up may have taken the name away: make another.
    if (lock_whole_file(fd, true) != LockOutcome::kInUse && still_named(fd, pattern, false)) {
      return fd;
    }
    ::close(fd);
  }
  errno = EBUSY;
  return -1;
}

bool remove_if_unused(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool removed = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      lock_whole_file(fd, true) == LockOutcome::kLocked && still_named(fd, path, false)) {
    removed = ::unlink(path.c_str()) == 0;
  }
  ::close(fd);
  return removed;
}

bool is_temporary_of(std::string_view name, std::string_view prefix) {
  constexpr std::size_t kUnique = 6;
  if (name.size() != prefix.size() + kUnique || !name.starts_with(prefix)) return false;
  const std::string_view unique = name.substr(prefix.size());
  return std::all_of(unique.begin(), unique.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

std::vector<std::string> remove_unused_temporaries(const std::string& directory,
                                                   std::string_view prefix) {
  return remove_unused_files(
      directory, [prefix](std::string_view name) { return is_temporary_of(name, prefix); });
}

std::vector<std::string> remove_unused_files(const std::string& directory,
                                             const std::function<bool(std::string_view)>& is_ours) {
  std::vector<std::string> names;
  if (DIR* listing = ::opendir(directory.c_str())) {
    while (const dirent* entry = ::readdir(listing)) {
      if (is_ours(entry->d_name)) names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
  }
  std::erase_if(names,
                [&](const std::string& name) { return !remove_if_unused(directory + "/" + name); });
  return names;
}

}  // namespace plova::rt
