#include "base/dos_path.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace plova::rt {
namespace {

namespace fs = std::filesystem;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string join(const std::string& dir, const std::string& name) {
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The entry of dir that is `name` exactly, else the first (in byte order) that equals it
// without regard to case.
std::optional<std::string> find_entry(const std::string& dir, std::string_view name) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(join(dir, std::string(name)), ec))) return std::string(name);
  std::optional<std::string> found;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (same_ignoring_case(entry, name) && (!found || entry < *found)) found = entry;
  }
  return found;
}

std::vector<std::string> components_below(const fs::path& root, const fs::path& path) {
  std::vector<std::string> out;
  auto r = root.begin(), p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // the empty element after a trailing separator
    if (p == path.end() || *r != *p) return {};
  }
  for (; p != path.end(); ++p) {
    if (!p->empty() && *p != "/") out.push_back(p->string());
  }
  return out;
}

bool lies_below(const fs::path& root, const fs::path& path) {
  auto r = root.begin(), p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;
    if (p == path.end() || *r != *p) return false;
  }
  return true;
}

void apply_components(std::vector<std::string>& comps, std::string_view typed) {
  std::size_t start = 0;
  while (start <= typed.size()) {
    std::size_t end = start;
    while (end < typed.size() && !is_separator(typed[end])) ++end;
    std::string_view comp = typed.substr(start, end - start);
    if (comp == "..") {
      if (!comps.empty()) comps.pop_back();  // the root of a drive has no parent
    } else if (!comp.empty() && comp != ".") {
      comps.emplace_back(comp);
    }
    start = end + 1;
  }
}

std::string match_components(const std::string& root, const std::vector<std::string>& comps) {
  std::string host = root;
  bool exists = true;
  for (const std::string& comp : comps) {
    std::optional<std::string> entry = exists ? find_entry(host, comp) : std::nullopt;
    exists = entry.has_value();
    host = join(host, entry.value_or(comp));
  }
  return host;
}

}  // namespace

std::string follow_symlinks(const std::string& host_path) {
  fs::path current = host_path;
  std::error_code ec;
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(current, ec)); ++hops) {
    fs::path link = fs::read_symlink(current, ec);
    if (ec) break;
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
  fs::path target = fs::weakly_canonical(current, ec);
  return ec ? current.string() : target.string();
}

std::optional<std::string> find_dosdevice(const std::string& current_dir, std::string_view name) {
  std::string dir = join(current_dir, "dosdevices");
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return std::nullopt;
  std::optional<std::string> entry = find_entry(dir, name);
  if (!entry) return std::nullopt;
  return join(dir, *entry);
}

DosPaths::DosPaths(std::string current_dir) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(current_dir, ec);
  current_dir_ = ec || canonical.empty() ? std::move(current_dir) : canonical.string();
}

DosPaths DosPaths::for_process() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return DosPaths(ec ? std::string(".") : cwd.string());
}

HostPath DosPaths::drive_root(char letter) const {
  char lower = ascii_lower(letter);
  std::string drive = std::string(1, static_cast<char>(lower - 'a' + 'A')) + ":";
  std::optional<std::string> entry = find_dosdevice(current_dir_, std::string(1, lower) + ":");
  if (!entry) {
    if (lower == 'c') return {"/", ""};
    return {"", "Drive " + drive + " is not ready: dosdevices/ has no entry " + drive};
  }
  std::error_code ec;
  fs::path target = fs::canonical(*entry, ec);
  if (ec || !fs::is_directory(target, ec)) {
    return {"", "Drive " + drive + " is not ready: dosdevices/" + std::string(1, lower) +
                    ": does not lead to a directory"};
  }
  return {target.string(), ""};
}

// The drive that holds the current directory: the ready drive whose root is the longest prefix
// of it, or 0 when it lies on no drive (possible only when C: is mapped elsewhere).
char DosPaths::current_drive() const {
  char best = 0;
  std::size_t best_length = 0;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    HostPath root = drive_root(letter);
    if (!root.ok() || !lies_below(root.path, current_dir_)) continue;
    if (best == 0 || root.path.size() > best_length) {
      best = letter;
      best_length = root.path.size();
    }
  }
  return best;
}

HostPath DosPaths::resolve(std::string_view dos_path) const {
  if (dos_path.empty()) return {current_dir_, ""};
  char here = current_drive();
  bool has_drive = dos_path.size() >= 2 && is_letter(dos_path[0]) && dos_path[1] == ':';
  std::string_view rest = has_drive ? dos_path.substr(2) : dos_path;
  bool rooted = !rest.empty() && is_separator(rest.front());
  // A rooted path typed while the current directory lies on no drive goes to C:.
  char drive = has_drive ? ascii_lower(dos_path[0]) : (here == 0 && rooted ? 'c' : here);

  std::string root = "/";
  std::vector<std::string> comps;
  if (drive != 0) {
    HostPath drive_dir = drive_root(drive);
    if (!drive_dir.ok()) return drive_dir;
    root = drive_dir.path;
    if (!rooted && drive == here) comps = components_below(root, current_dir_);
  } else {
    comps = components_below(root, current_dir_);
  }
  apply_components(comps, rest);
  return {match_components(root, comps), ""};
}

}  // namespace plova::rt
