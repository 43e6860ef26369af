// The typed DOS path resolver. Whatever the user types, a path that resolves lies in the
// directory of its drive (the drive typed, else the current directory's) and holds no "." or
// ".." of its own; only a drive that is not ready fails. The tree below is stood in four ways:
// on C:, on a drive nested in C:, with C: left as the host's root, and on no drive at all; there
// is a drive whose link leads nowhere, and names that differ only in case.
#include "base/dos_path.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using plova::fuzz::check;

// One way of standing in the tree: the program's current directory, which holds the dosdevices/
// folder, and the directories its drives map to.
struct Place {
  std::string current;
  std::string c_root;
  std::string d_root;
  std::string current_root;  // the current directory's drive, or "/" when it lies on none
};

void link(const fs::path& target, const fs::path& entry) {
  fs::create_directories(entry.parent_path());
  fs::create_directory_symlink(target, entry);
}

const std::vector<Place>& places() {
  static const std::vector<Place> made = [] {
    const fs::path root = fs::canonical(plova::fuzz::scratch_dir());
    const fs::path sub = root / "DATA" / "SUB";
    fs::create_directories(sub / "deep");
    fs::create_directories(root / "data2");
    fs::create_directories(root / "plain");
    fs::create_directories(root / "away");
    plova::fuzz::write_file((root / "data").string(), "a file beside DATA\n");
    plova::fuzz::write_file((root / "DATA" / "PLOVAFIL.DBF").string(), "");
    plova::fuzz::write_file((sub / "readme.TXT").string(), "");
    // C: is the tree, D: a directory inside it, E: leads nowhere.
    link(root, root / "dosdevices" / "c:");
    link(sub, root / "dosdevices" / "D:");
    link(root / "gone", root / "dosdevices" / "e:");
    link(root, sub / "deep" / "dosdevices" / "C:");
    link(sub, sub / "deep" / "dosdevices" / "d:");
    // Without an entry for it, C: is the host's root.
    link(root / "DATA", root / "plain" / "dosdevices" / "d:");
    // A current directory on no drive at all.
    link(root / "DATA", root / "away" / "dosdevices" / "c:");
    link(sub, root / "away" / "dosdevices" / "d:");
    return std::vector<Place>{
        {root.string(), root.string(), sub.string(), root.string()},
        {(sub / "deep").string(), root.string(), sub.string(), sub.string()},
        {(root / "plain").string(), "/", (root / "DATA").string(), "/"},
        {(root / "away").string(), (root / "DATA").string(), sub.string(), "/"},
    };
  }();
  return made;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The directory a path must stay in, or empty for a drive that is not ready.
std::string drive_directory(std::string_view typed, const Place& place) {
  const bool has_drive = typed.size() >= 2 && is_letter(typed[0]) && typed[1] == ':';
  if (!has_drive) {
    // A rooted path typed while the current directory lies on no drive goes to C:.
    const bool rooted = !typed.empty() && is_separator(typed[0]);
    return rooted && place.current_root == "/" ? place.c_root : place.current_root;
  }
  switch (lower(typed[0])) {
    case 'c':
      return place.c_root;
    case 'd':
      return place.d_root;
    default:
      return {};
  }
}

// True when path is dir or below it, with no empty, "." or ".." component after dir.
bool lies_in(const std::string& path, const std::string& dir) {
  if (path == dir) return true;
  const std::string prefix = dir == "/" ? dir : dir + "/";
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
  std::string_view rest = std::string_view(path).substr(prefix.size());
  for (;;) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    if (component.empty() || component == "." || component == "..") return false;
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plova::fuzz::ByteReader input(data, size);
  const Place& place = places()[input.byte() % places().size()];
  const std::string_view typed = input.take(512);

  const plova::rt::DosPaths paths(place.current);
  const plova::rt::HostPath resolved = paths.resolve(typed);
  const std::string dir = drive_directory(typed, place);
  if (dir.empty()) {
    check(!resolved.ok(), "a drive that is not ready resolved");
    return 0;
  }
  check(resolved.ok(), "a path on a ready drive did not resolve");
  check(lies_in(resolved.path, dir), "a resolved path left its drive's directory");
  return 0;
}
