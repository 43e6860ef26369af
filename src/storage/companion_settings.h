// storage/ keeps data on disk in the published formats: dBASE III tables, their name index, the
// entry sorter and bulk writers that build and copy them, key expressions, and the dBASE memory
// file that holds the settings. It stands on base alone and never reaches a screen or printer.
//
// The text settings file of our own (PLOVAFIL.INI beside PLOVAFIL.MEM): what the companion
// programs need to remember that the memory-variable file has no place for (label stock, the
// address book server, ...). One section per concern, "key = value" lines, "#" or ";" comments.
// A change keeps every other line of the file as it stood, comments and unknown keys included,
// and is made under the file's lock on a copy read anew, so two programs changing different keys
// both keep theirs. The file is written owner-only (0600) and replaced atomically.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace plova::rt {

// The file's name beside PLOVAFIL.MEM.
inline constexpr std::string_view kCompanionSettingsName = "PLOVAFIL.INI";
// A settings file of ours never comes near this; a larger one is refused unread.
inline constexpr std::size_t kCompanionSettingsLimit = 1 << 20;

class CompanionSettings {
 public:
  // Parses the text of a settings file. Lines that are neither a section, a setting, a comment
  // nor blank are kept as they stand and otherwise ignored.
  static CompanionSettings parse(std::string_view text);
  // Reads the file at path; a missing file is empty settings.
  static Result<CompanionSettings> load(const std::string& path);

  // The value of key in section (both matched without regard to case), if set.
  std::optional<std::string> find(std::string_view section, std::string_view key) const;
  std::string get(std::string_view section, std::string_view key,
                  std::string_view fallback = "") const;
  // The keys set in section, in file order.
  std::vector<std::string> keys(std::string_view section) const;

  // Sets key in section: in place where it is set, else at the end of the section (a new section
  // at the end of the file). Values are kept on one line: line breaks become blanks.
  void set(std::string_view section, std::string_view key, std::string_view value);
  void erase(std::string_view section, std::string_view key);

  std::string text() const;

 private:
  struct Line {
    std::string raw;      // as read or as last written
    std::string section;  // the section the line stands in
    std::string key;      // empty for all but setting lines
    std::string value;
  };
  std::vector<Line>::const_iterator find_line(std::string_view section, std::string_view key) const;

  std::vector<Line> lines_;
};

// Reads the file at path anew under its lock, lets change alter it, and writes it back in one
// step (0600; an existing file keeps its mode). Another program holding the lock for longer than
// a second gives "<path>: in use by another program".
Status update_companion_settings(const std::string& path,
                                 const std::function<void(CompanionSettings&)>& change);

}  // namespace plova::rt
