#include "sync/sync_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "base/file_ops.h"
#include "base/host_files.h"

namespace plova {
namespace {

constexpr std::string_view kHeading = "PLOVA-SYNC 1";
constexpr std::size_t kFieldCount = 16;

// A value on a tab-separated line: %, tab, line ends and other control bytes as %XX.
std::string escaped(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c == '%' || c < 0x20 || c == 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool unescape(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const int high = hex_digit(text[i + 1]);
    const int low = hex_digit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

std::vector<std::string_view> split(std::string_view line, char separator) {
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = line.find(separator, from);
    parts.push_back(line.substr(from, at == std::string_view::npos ? at : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

rt::Result<SyncState> damaged(std::size_t line, std::string_view why) {
  return rt::Result<SyncState>::error(
      "the sync state is damaged at line " + std::to_string(line) + ": " + std::string(why),
      rt::ErrorKind::kDamaged);
}

}  // namespace

std::string SyncState::uid_at(std::string_view href) const {
  for (const auto& [uid, entry] : entries) {
    if (entry.href == href) return uid;
  }
  return {};
}

std::string sync_state_text(const SyncState& state) {
  std::string out(kHeading);
  out +=
      "\ncollection\t" + escaped(state.collection) + "\ntoken\t" + escaped(state.sync_token) + "\n";
  for (const auto& [uid, entry] : state.entries) {
    out += "entry\t" + escaped(uid) + "\t" + escaped(entry.href) + "\t" + escaped(entry.etag) +
           "\t" + escaped(entry.card_hash);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      out += '\t';
      out += escaped(i < entry.base.size() ? entry.base[i] : std::string());
    }
    out += '\n';
  }
  for (const auto& [name, value] : state.kept_properties) {
    out += "property\t" + escaped(name) + "\t" + escaped(value) + "\n";
  }
  return out;
}

rt::Result<SyncState> parse_sync_state(std::string_view text) {
  SyncState state;
  const std::vector<std::string_view> lines = split(text, '\n');
  if (lines.empty() || lines[0] != kHeading) return damaged(1, "it is no sync state of ours");
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const std::string_view line = lines[n];
    if (line.empty()) continue;
    const std::vector<std::string_view> parts = split(line, '\t');
    std::vector<std::string> values(parts.size());
    for (std::size_t i = 1; i < parts.size(); ++i) {
      if (!unescape(parts[i], values[i])) return damaged(n + 1, "a broken escape");
    }
    if (parts[0] == "collection" && parts.size() == 2) {
      state.collection = values[1];
    } else if (parts[0] == "token" && parts.size() == 2) {
      state.sync_token = values[1];
    } else if (parts[0] == "entry" && parts.size() == 5 + kFieldCount) {
      SyncedEntry entry{values[2], values[3], values[4], {}};
      entry.base.assign(values.begin() + 5, values.end());
      if (values[1].empty() || !state.entries.emplace(values[1], std::move(entry)).second) {
        return damaged(n + 1, "an entry without a UID of its own");
      }
    } else if (parts[0] == "property" && parts.size() == 3 && !values[1].empty()) {
      state.kept_properties[values[1]] = values[2];
    } else {
      return damaged(n + 1, "a line of no known kind");
    }
  }
  return state;
}

rt::Result<SyncState> load_sync_state(const std::string& path) {
  if (!rt::file_exists(path)) return SyncState{};
  const int fd = rt::open_regular_for_reading(path);
  if (fd < 0)
    return rt::Result<SyncState>(rt::system_error("open", path, rt::ErrorKind::kUnreadable));
  struct stat info {};
  std::string text;
  bool ok = ::fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) <= kSyncStateLimit;
  if (ok) {
    text.resize(static_cast<std::size_t>(info.st_size));
    ok = rt::read_whole_at(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
  }
  ::close(fd);
  if (!ok) return rt::Result<SyncState>::error(path + ": cannot be read, or is too large");
  rt::Result<SyncState> state = parse_sync_state(text);
  if (!state) return rt::Result<SyncState>::error(path + ": " + state.message(), state.kind());
  return state;
}

rt::Status save_sync_state(const std::string& path, const SyncState& state) {
  return rt::replace_file_atomically(path, sync_state_text(state), 0600);
}

}  // namespace plova
