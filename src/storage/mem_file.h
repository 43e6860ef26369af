// storage/ keeps data on disk in the published formats: dBASE III tables, their name index, the
// entry sorter and bulk writers that build and copy them, key expressions, and the dBASE memory
// file that holds the settings. It stands on base alone and never reaches a screen or printer.
//
// The memory-variable file (".MEM"): named text, number and logical variables in the dBASE III
// layout (per variable a 32-byte header of name, type, length and decimals, then the value;
// numbers as 8-byte IEEE doubles; byte 26 at the end), so a settings file from another machine
// of the same kind loads. Decoding never throws and never crashes: a damaged file yields the
// variables read whole plus an error saying what is wrong and at which byte offset.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace plova::rt {

using MemValue = std::variant<std::string, double, bool>;

struct MemVar {
  std::string name;  // upper case, 1 to 10 characters
  MemValue value;
  friend bool operator==(const MemVar&, const MemVar&) = default;
};

inline constexpr std::size_t kMemNameMax = 10;
inline constexpr std::size_t kMemTextMax = 254;
// The largest file a memory-variable file can be: the 256 variables dBASE keeps at most, each a
// header and the longest text, come to about 72 KiB. A larger file is refused unread.
inline constexpr std::size_t kMemFileLimit = 128 * 1024;

struct MemEncoding {
  std::string bytes;
  std::string error;  // empty when every variable could be stored
  bool ok() const { return error.empty(); }
};

struct MemContents {
  std::vector<MemVar> vars;  // the variables read whole, in file order
  std::string error;         // empty when the whole file was read
  bool missing = false;      // load_mem only: the file does not exist
  bool ok() const { return error.empty(); }
};

struct MemWrite {
  std::string error;
  bool ok() const { return error.empty(); }
};

// Encodes the variables in order, names upper-cased, followed by the end byte 26. A name that is
// empty, longer than 10 characters or not printable ASCII, or a text longer than 254 bytes,
// makes the whole encoding fail (nothing half-written).
[[nodiscard]] MemEncoding encode_mem(const std::vector<MemVar>& vars);

// Decodes a whole file image. Accepts the end byte 26 or the plain end of the data at an entry
// boundary, and type letters in either case with or without the high bit.
[[nodiscard]] MemContents decode_mem(std::string_view bytes);

// Reads and decodes a regular file of at most kMemFileLimit bytes; errors start with the path as
// given.
[[nodiscard]] MemContents load_mem(const std::string& host_path);

// Writes the file atomically: a temporary file in the same directory, flushed and renamed over
// the old one, which stays locked meanwhile (another program holding it refuses the write with
// "<path>: in use by another program"). A new file is owner-only (0600), one replaced keeps its
// permissions. A link the user made at host_path leads to the file replaced (Links::kFollow).
[[nodiscard]] MemWrite save_mem(const std::string& host_path, const std::vector<MemVar>& vars);
// The same with the variables `change` makes of the file as it is on disk, read anew under the
// lock (empty contents where there is none yet), so that what another program wrote meanwhile
// can be kept.
[[nodiscard]] MemWrite update_mem(
    const std::string& host_path,
    const std::function<std::vector<MemVar>(const MemContents& on_disk)>& change);

// True when name matches mask, "*" standing for any run of characters and "?" for exactly one,
// letters compared without regard to case ("PER_PATH" matches "PER_*").
bool matches_mask(std::string_view name, std::string_view mask);

}  // namespace plova::rt
