// base/ is the ground floor of the run-time: results, the clock, DOS paths, file services and
// locks, host files, character sets (code page 437, UTF-8 and the others through iconv), text
// wrap and helper threads. Every other floor stands on it; it stands on the system alone.
//
// Locks on whole files that belong to one open file (open-file-description locks): a copy of the
// program holds one on each file it works on or is still writing, so that a second copy keeps
// away from it, and a file nobody holds a lock on is told apart as one a killed run left behind.
// The kernel drops such a lock when the file is closed, also when the process is killed.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

// A test program may define this to act between open_locked's open of a file and its lock (to
// give the name to another file there, as another copy replacing the file would); the program
// itself leaves it undefined.
extern "C" [[gnu::weak]] void plova_test_between_open_and_lock(const char* path);

namespace plova::rt {

// The reason given when another open file holds the lock. The lock does not tell who holds it:
// another copy of the program, a companion or any other program that locks the file.
inline constexpr std::string_view kInUseReason = "in use by another program";

enum class LockOutcome { kLocked, kInUse, kNotSupported };

// Locks the whole file open at fd, exclusively for a file open for writing, shared for one open
// only for reading. kNotSupported where the file system keeps no locks.
LockOutcome lock_whole_file(int fd, bool exclusive);

// A file opened and locked for work on it.
struct LockedFile {
  int fd = -1;
  bool writable = false;
};

// Opens path for reading and writing (for reading only where writing is refused) and locks it.
// When the name was given to another file between the open and the lock, the new file is opened
// instead. Another program's lock gives "<operation> <path>: in use by another program".
// A file system without locks leaves the file open unlocked.
Result<LockedFile> open_locked(const std::string& path, std::string_view operation);

// Holds the lock on a file by its name, for a step that replaces the file without working on
// it. Empty (holding nothing) where the file does not exist.
class FileLock {
 public:
  static Result<FileLock> acquire(const std::string& path, std::string_view operation);

  FileLock() = default;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  bool holds() const { return fd_ >= 0; }

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Makes a new file from a mkstemp pattern (its last six characters "XXXXXX"), locked from the
// start so that a clean-up by another copy leaves it alone. Returns the handle, or -1 with errno.
int create_locked_temporary(std::string& pattern);

// Removes path when it is a regular file (not a link) that no open file holds a lock on: one a
// killed run left. True when it was removed.
bool remove_if_unused(const std::string& path);
// Does so for each entry of `directory` whose name `is_ours` accepts; returns the names removed.
std::vector<std::string> remove_unused_files(const std::string& directory,
                                             const std::function<bool(std::string_view)>& is_ours);

// Whether name is prefix followed by exactly six letters or digits: the name of a temporary file
// made from the pattern prefix + "XXXXXX".
bool is_temporary_of(std::string_view name, std::string_view prefix);
// Removes the temporary files of the pattern prefix + "XXXXXX" in directory that no open file
// holds locked: those a killed writer left. Returns the names removed.
std::vector<std::string> remove_unused_temporaries(const std::string& directory,
                                                   std::string_view prefix);

}  // namespace plova::rt
