// base/ is the ground floor of the run-time: results, the clock, DOS paths, file services and
// locks, host files, character sets (code page 437, UTF-8 and the others through iconv), text
// wrap and helper threads. Every other floor stands on it; it stands on the system alone.
//
// Plain file services on host paths: existence, handles, erase, rename, whole-buffer transfers
// that ride out short counts and signals, and the atomic replace (old contents or new after a
// crash, never part of either) that every file taking the place of another goes through. A
// symbolic link at the name of a file written is replaced, never followed, unless it is one the
// user made for a file the program keeps (Links below); what a killed writer left beside the name
// is cleared away when the next one begins there.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace plova::rt {

// True when something (file, directory, device) exists at path.
bool file_exists(const std::string& path);
// True when path names a regular file (following symlinks).
bool is_regular_file(const std::string& path);
// True when both names reach the same file or directory (following symlinks).
bool same_file(const std::string& a, const std::string& b);

// Creates path for writing, emptying an existing file. Returns a handle, or -1.
int create_for_writing(const std::string& path, mode_t mode = 0666);
// Opens an existing file for reading (or reading and writing). Returns a handle, or -1.
int open_existing(const std::string& path, bool for_writing = false);
// Closes a handle from create_for_writing or open_existing.
Status close_handle(int handle);

Status erase_file(const std::string& path);
Status rename_file(const std::string& from, const std::string& to);

// The message for a failed system call: "<operation> <path>: <reason>" from errno.
Status system_error(std::string_view operation, const std::string& path,
                    ErrorKind kind = ErrorKind::kOther);

// Calls `call`, a system call that fails with -1 and errno, again for as long as a signal
// interrupts it (EINTR); returns its first other result.
template <typename Call>
auto retry_interrupted(Call&& call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// The whole-buffer transfers below go on after short counts and interruptions until every byte
// has moved. Writes return false with errno set on failure (EIO when the system takes nothing).
bool write_whole(int fd, const void* data, size_t size);
bool write_whole_at(int fd, const void* data, size_t size, off_t offset);
// Returns the bytes read: size, fewer only where the file ends, or -1 with errno set.
ssize_t read_whole_at(int fd, void* data, size_t size, off_t offset);

// write_whole_at and read_whole_at as a Status that names the file; for reads, a file that ends
// before size bytes is damaged.
Status write_all_at(int fd, const void* data, size_t size, off_t offset, const std::string& path);
Status read_exact_at(int fd, void* data, size_t size, off_t offset, const std::string& path);

// The directory part of a host path: "." for a bare name, "/" for a name in the root.
std::string directory_of(const std::string& path);
// Forces the directory entry changes of path's directory (a rename into it) to the disk.
void sync_directory_of(const std::string& path);

// Files that hold entries or settings are made readable and writable by their owner alone,
// whatever the umask.
inline constexpr mode_t kOwnerOnly = 0600;

// What becomes of a symbolic link standing where a file is written.
// kReplace: the link itself is replaced by the new file and the file it names is never touched.
//   Outputs (a backup, an export, a vCard, CSV or PDF file) and scratch files are written so: they
//   go to a fixed name in a directory others may write, where a planted link could otherwise lead
//   the write to any file the user may change.
// kFollow: the files the program keeps (the address file and its index, the settings files) are
//   written through a link the user made on purpose, one owned by the user or by the system
//   (root), to the file it names; a link anybody else owns is replaced as under kReplace.
enum class Links { kFollow, kReplace };

// A new version of a file under construction: bytes go to a temporary file "." + name + "." and
// six letters or digits in the directory of the file replaced, locked while it is written, and
// commit() flushes it to disk and renames it over the old name. Dropping it uncommitted removes
// the temporary file and leaves the old one untouched. Every writer of files that replace others
// goes through it (outputs through OutputFile below, which stands on it).
class AtomicFile {
 public:
  // Begins the new version of path. The temporary files of earlier writers of that name that a
  // kill left in the directory (those no open file holds locked) are removed first. An existing
  // regular file keeps its permission bits; a new one gets mode exactly, whatever the umask.
  static Result<AtomicFile> begin(const std::string& path, mode_t mode = kOwnerOnly,
                                  Links links = Links::kReplace);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  int fd() const { return fd_; }
  // The file that commit() replaces (under Links::kFollow, the target of the user's own link).
  const std::string& target() const { return target_; }
  Status append(std::string_view bytes);
  // Flushes the new file and puts it in place of the target.
  Status commit();
  // As commit(), but only where no file of the target's name exists; when one does, the new
  // file is dropped and the error's kind is kExists.
  Status commit_new();

 private:
  AtomicFile(int fd, std::string temp_path, std::string target);
  void discard();
  Status finish(bool replace);

  int fd_ = -1;
  std::string temp_path_;
  std::string target_;
  // Bytes appended, and how many of them the disk was told to start writing: a large file is on
  // its way while it is still written, so that the flush at commit() has little left to wait for.
  off_t written_ = 0;
  off_t started_ = 0;
};

// Replaces path with contents in one step, as AtomicFile does.
Status replace_file_atomically(const std::string& path, std::string_view contents,
                               mode_t mode = kOwnerOnly, Links links = Links::kReplace);

// An output written at a name the user gives (a vCard or CSV file, a PDF, standard output by its
// name): where the name stands for a stream, that stream is written into, since putting a file in
// its place would take it away from its reader; anything else at the name is replaced as an
// AtomicFile under Links::kReplace replaces it, a planted link included, and a new file is
// owner-only. A stream is a pipe, socket or character device at the name, or reached through
// links that the user or the system owns (as /dev/stdout is); a link anybody else owns is never
// followed. A writer that cannot use a stream asks names_stream() first and refuses one.
class OutputFile {
 public:
  static Result<OutputFile> begin(const std::string& path);
  // Whether path stands for a stream (above).
  static bool names_stream(const std::string& path);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  int fd() const;
  bool is_stream() const { return stream_ >= 0; }
  Status append(std::string_view bytes);
  // A file: flushed and put in place of the name. A stream: closed (a failed close is a failed
  // write). Dropped uncommitted, a file leaves nothing behind and the old one untouched.
  Status commit();

 private:
  OutputFile(int stream, std::string path) : stream_(stream), path_(std::move(path)) {}
  explicit OutputFile(AtomicFile file);

  int stream_ = -1;
  std::string path_;
  std::optional<AtomicFile> file_;
};

// The file a name finally refers to: symlinks are followed (also a dangling last one, whose
// target is where a new file would go); other names come back unchanged.
Result<std::string> resolve_symlinks(const std::string& path);
// The same, following only the links the user or the system (root) owns: the first link owned by
// anybody else is where resolution stops, so that a file written there replaces that link.
Result<std::string> resolve_own_links(const std::string& path);

}  // namespace plova::rt
