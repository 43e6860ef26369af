// base/ is the ground floor of the run-time: results, the clock, DOS paths, file services and
// locks, host files, character sets (code page 437, UTF-8 and the others through iconv), text
// wrap and helper threads. Every other floor stands on it; it stands on the system alone.
//
// DOS drives and paths on the host: a typed path such as "C:\DATA\PLOVAFIL.DBF" becomes a host
// path. Drive letters come from the entries "c:" ... "z:" of dosdevices/ in the current
// directory; without one, C: is the host root and other drives are not ready. Each component is
// matched case-insensitively against what exists; a component that does not exist keeps its
// name as typed. ".." never climbs above the drive's root.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plova::rt {

struct HostPath {
  std::string path;   // host path; meaningful only when ok()
  std::string error;  // e.g. drive not ready
  bool ok() const { return error.empty(); }
};

// Host path of the entry `name` (matched without regard to case) in dosdevices/ below
// current_dir, or nothing when there is none. The entry itself may be a dangling symlink.
std::optional<std::string> find_dosdevice(const std::string& current_dir, std::string_view name);

// The host path reached by following every symlink from host_path, dangling ones included
// (the file that opening it would reach or create), made absolute and free of "." and "..".
std::string follow_symlinks(const std::string& host_path);

class DosPaths {
 public:
  // current_dir: the host directory that stands for the current directory.
  explicit DosPaths(std::string current_dir);
  // Uses the process's current directory.
  static DosPaths for_process();

  // Resolves a typed file or directory name; "" is the current directory. Both "\" and "/"
  // separate components. A drive without "\" ("C:FILE") is relative to that drive's current
  // directory: the current directory when it lies on the drive, else the drive's root.
  [[nodiscard]] HostPath resolve(std::string_view dos_path) const;

  // Host directory of a drive letter, or an error when the drive is not ready.
  [[nodiscard]] HostPath drive_root(char letter) const;

  const std::string& current_dir() const { return current_dir_; }

 private:
  char current_drive() const;

  std::string current_dir_;
};

}  // namespace plova::rt
