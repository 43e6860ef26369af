#include "storage/companion_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "base/file_lock.h"
#include "base/file_ops.h"

namespace plova::rt {
namespace {

constexpr std::string_view kBlanks = " \t\r";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

std::string one_line(std::string_view value) {
  std::string line(trimmed(value));
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return line;
}

// Holds the lock on the file at path, making an empty one (0600) first where there is none, and
// waiting up to a second for another program that holds it.
Result<FileLock> lock_settings(const std::string& path) {
  const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (made >= 0) {
    ::close(made);
  } else if (errno != EEXIST) {
    return system_error("write", path);
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    auto lock = FileLock::acquire(path, "write");
    if (lock || !lock.message().ends_with(kInUseReason) ||
        std::chrono::steady_clock::now() >= give_up) {
      if (!lock && lock.message().ends_with(kInUseReason)) {
        return Status::error(path + ": " + std::string(kInUseReason));
      }
      return lock;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

CompanionSettings CompanionSettings::parse(std::string_view text) {
  CompanionSettings settings;
  std::string section;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    Line line{std::string(raw), section, {}, {}};
    const std::string_view content = trimmed(raw);
    if (content.size() >= 2 && content.front() == '[' && content.back() == ']') {
      section = std::string(trimmed(content.substr(1, content.size() - 2)));
      line.section = section;
    } else if (!content.empty() && content.front() != '#' && content.front() != ';') {
      const std::size_t equals = content.find('=');
      if (equals != std::string_view::npos && equals > 0) {
        line.key = std::string(trimmed(content.substr(0, equals)));
        line.value = std::string(trimmed(content.substr(equals + 1)));
      }
    }
    settings.lines_.push_back(std::move(line));
  }
  return settings;
}

Result<CompanionSettings> CompanionSettings::load(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return CompanionSettings();
    return system_error("read", path, ErrorKind::kUnreadable);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Status::error("read " + path + ": not a settings file", ErrorKind::kUnreadable);
  }
  if (static_cast<std::uint64_t>(st.st_size) > kCompanionSettingsLimit) {
    ::close(fd);
    return Status::error("read " + path + ": larger than a settings file can be (" +
                             std::to_string(kCompanionSettingsLimit / 1024) + " KiB)",
                         ErrorKind::kDamaged);
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  const ssize_t got = read_whole_at(fd, text.data(), text.size(), 0);
  const int reason = errno;
  ::close(fd);
  if (got < 0) {
    errno = reason;
    return system_error("read", path, ErrorKind::kUnreadable);
  }
  text.resize(static_cast<std::size_t>(got));
  return parse(text);
}

std::vector<CompanionSettings::Line>::const_iterator CompanionSettings::find_line(
    std::string_view section, std::string_view key) const {
  // The last setting of a key wins, as it does for a person reading the file top to bottom.
  auto found = lines_.end();
  for (auto line = lines_.begin(); line != lines_.end(); ++line) {
    if (!line->key.empty() && same_name(line->section, section) && same_name(line->key, key)) {
      found = line;
    }
  }
  return found;
}

std::optional<std::string> CompanionSettings::find(std::string_view section,
                                                   std::string_view key) const {
  const auto line = find_line(section, key);
  if (line == lines_.end()) return std::nullopt;
  return line->value;
}

std::string CompanionSettings::get(std::string_view section, std::string_view key,
                                   std::string_view fallback) const {
  return find(section, key).value_or(std::string(fallback));
}

std::vector<std::string> CompanionSettings::keys(std::string_view section) const {
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    if (line.key.empty() || !same_name(line.section, section)) continue;
    if (std::none_of(names.begin(), names.end(),
                     [&](const std::string& name) { return same_name(name, line.key); })) {
      names.push_back(line.key);
    }
  }
  return names;
}

void CompanionSettings::set(std::string_view section, std::string_view key,
                            std::string_view value) {
  const std::string clean_key = one_line(key);
  const std::string clean_value = one_line(value);
  const std::string raw = clean_key + " = " + clean_value;
  const auto existing = find_line(section, clean_key);
  if (existing != lines_.end()) {
    Line& line = lines_[static_cast<std::size_t>(existing - lines_.begin())];
    line.raw = raw;
    line.value = clean_value;
    return;
  }
  // After the last non-blank line of the section, or a new section at the end.
  auto last = lines_.end();
  for (auto line = lines_.begin(); line != lines_.end(); ++line) {
    if (same_name(line->section, section) && !trimmed(line->raw).empty()) last = line;
  }
  Line line{raw, std::string(section), clean_key, clean_value};
  if (last == lines_.end()) {
    if (!lines_.empty() && !trimmed(lines_.back().raw).empty()) {
      lines_.push_back({"", lines_.back().section, {}, {}});
    }
    lines_.push_back({"[" + std::string(section) + "]", std::string(section), {}, {}});
    lines_.push_back(std::move(line));
  } else {
    lines_.insert(last + 1, std::move(line));
  }
}

void CompanionSettings::erase(std::string_view section, std::string_view key) {
  std::erase_if(lines_, [&](const Line& line) {
    return !line.key.empty() && same_name(line.section, section) && same_name(line.key, key);
  });
}

std::string CompanionSettings::text() const {
  std::string text;
  for (const Line& line : lines_) text += line.raw + "\n";
  return text;
}

Status update_companion_settings(const std::string& path,
                                 const std::function<void(CompanionSettings&)>& change) {
  // A link the user made to keep the file elsewhere leads there; one anybody else made is replaced.
  auto target = resolve_own_links(path);
  if (!target) return target.status();
  auto lock = lock_settings(*target);
  if (!lock) return lock.status();
  auto settings = CompanionSettings::load(*target);
  if (!settings) return settings.status();
  change(*settings);
  return replace_file_atomically(*target, settings->text(), 0600);
}

}  // namespace plova::rt
