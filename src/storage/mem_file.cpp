#include "storage/mem_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "base/file_lock.h"
#include "base/file_ops.h"

namespace plova::rt {
namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kNameField = 11;
constexpr std::size_t kTypeOffset = 11;
constexpr std::size_t kLengthOffset = 16;
constexpr std::size_t kDecimalsOffset = 17;
constexpr char kEndByte = 0x1A;
constexpr unsigned char kHighBit = 0x80;

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

bool printable_ascii(std::string_view s) {
  for (char c : s) {
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

std::string hex_byte(unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

// Number of decimals that show the value exactly (up to 9), as the display width and decimal
// count of an N entry; readers take the value from the double and use these only for display.
int decimals_for(double v) {
  if (!std::isfinite(v)) return 0;
  double scale = 1;
  for (int d = 0; d < 9; ++d, scale *= 10) {
    double scaled = v * scale;
    if (std::fabs(scaled) > 1e15) return d;
    if (std::fabs(scaled - std::round(scaled)) <= 1e-9 * std::fmax(1.0, std::fabs(scaled)))
      return d;
  }
  return 9;
}

int width_for(double v, int decimals) {
  if (!std::isfinite(v)) return 10;
  int len = std::snprintf(nullptr, 0, "%.*f", decimals, v);
  if (len < 10) return 10;
  return len > 255 ? 255 : len;
}

void append_header(std::string& out, const std::string& name, char type, int length, int decimals) {
  std::string header(kHeaderSize, '\0');
  header.replace(0, name.size(), name);
  header[kTypeOffset] = static_cast<char>(static_cast<unsigned char>(type) | kHighBit);
  header[kLengthOffset] = static_cast<char>(length);
  header[kDecimalsOffset] = static_cast<char>(decimals);
  out += header;
}

void append_double(std::string& out, double v) {
  static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8);
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

double read_double(std::string_view bytes) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(bytes[i]);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::string encode_one(std::string& out, const MemVar& var) {
  std::string name = upper(var.name);
  if (name.empty() || name.size() > kMemNameMax || !printable_ascii(name)) {
    return "variable name \"" + var.name + "\" cannot be stored (1 to 10 letters, digits or _)";
  }
  if (const auto* text = std::get_if<std::string>(&var.value)) {
    if (text->size() > kMemTextMax) {
      return "variable " + name + ": text of " + std::to_string(text->size()) +
             " bytes is longer than 254";
    }
    append_header(out, name, 'C', static_cast<int>(text->size() + 1), 0);
    out += *text;
    out += '\0';
  } else if (const auto* number = std::get_if<double>(&var.value)) {
    int decimals = decimals_for(*number);
    append_header(out, name, 'N', width_for(*number, decimals), decimals);
    append_double(out, *number);
  } else {
    append_header(out, name, 'L', 1, 0);
    out += std::get<bool>(var.value) ? '\1' : '\0';
  }
  return {};
}

// Reads the entry at offset; returns its size, or 0 with error set.
std::size_t decode_one(std::string_view bytes, std::size_t offset, MemVar& var,
                       std::string& error) {
  std::string at = " at offset " + std::to_string(offset);
  if (bytes.size() - offset < kHeaderSize) {
    error = "entry" + at + " is cut short (" + std::to_string(bytes.size() - offset) +
            " of 32 header bytes)";
    return 0;
  }
  std::string_view header = bytes.substr(offset, kHeaderSize);
  std::size_t name_len = header.substr(0, kNameField).find('\0');
  std::string_view name =
      header.substr(0, name_len == std::string_view::npos ? kNameField : name_len);
  if (name_len == std::string_view::npos || name.empty() || !printable_ascii(name)) {
    error = "entry" + at + " has a damaged name";
    return 0;
  }
  auto type_byte = static_cast<unsigned char>(header[kTypeOffset]);
  char type = ascii_upper(static_cast<char>(type_byte & ~kHighBit));
  auto length = static_cast<unsigned char>(header[kLengthOffset]);
  std::size_t value_size = type == 'C' ? length : type == 'N' ? 8 : 1;
  if (type != 'C' && type != 'N' && type != 'L') {
    error = "entry" + at + " has an unknown type byte " + hex_byte(type_byte);
    return 0;
  }
  if (bytes.size() - offset - kHeaderSize < value_size) {
    error = "value of " + upper(name) + at + " is cut short";
    return 0;
  }
  std::string_view value = bytes.substr(offset + kHeaderSize, value_size);
  var.name = upper(name);
  if (type == 'C') {
    if (value.empty() || value.back() != '\0') {
      error = "text of " + var.name + at + " lacks its end byte";
      return 0;
    }
    var.value = std::string(value.substr(0, value.size() - 1));
  } else if (type == 'N') {
    var.value = read_double(value);
  } else {
    var.value = value[0] != '\0';
  }
  return kHeaderSize + value_size;
}

// Call first thing after the failing call, before anything else can change errno.
std::string errno_text() { return std::strerror(errno); }

}  // namespace

MemEncoding encode_mem(const std::vector<MemVar>& vars) {
  MemEncoding result;
  for (const MemVar& var : vars) {
    result.error = encode_one(result.bytes, var);
    if (!result.ok()) {
      result.bytes.clear();
      return result;
    }
  }
  result.bytes += kEndByte;
  return result;
}

MemContents decode_mem(std::string_view bytes) {
  MemContents result;
  std::size_t offset = 0;
  while (offset < bytes.size() && bytes[offset] != kEndByte) {
    MemVar var;
    std::size_t used = decode_one(bytes, offset, var, result.error);
    if (used == 0) break;
    result.vars.push_back(std::move(var));
    offset += used;
  }
  return result;
}

MemContents load_mem(const std::string& host_path) {
  MemContents result;
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    result.missing = errno == ENOENT;
    std::string reason = errno_text();
    result.error = host_path + ": cannot be opened (" + reason + ")";
    return result;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    result.error = host_path + ": is not a regular file";
    return result;
  }
  const std::string too_large = host_path + ": is larger than a settings file can be (" +
                                std::to_string(kMemFileLimit / 1024) + " KiB); it is not read";
  if (static_cast<std::uint64_t>(st.st_size) > kMemFileLimit) {
    ::close(fd);
    result.error = too_large;
    return result;
  }
  // One byte more than the limit tells a file that grew past it while it was read.
  std::string bytes(kMemFileLimit + 1, '\0');
  const ssize_t got = read_whole_at(fd, bytes.data(), bytes.size(), 0);
  if (got < 0) {
    std::string reason = errno_text();
    result.error = host_path + ": cannot be read (" + reason + ")";
    ::close(fd);
    return result;
  }
  ::close(fd);
  if (static_cast<std::size_t>(got) > kMemFileLimit) {
    result.error = too_large;
    return result;
  }
  bytes.resize(static_cast<std::size_t>(got));
  result = decode_mem(bytes);
  if (!result.ok()) result.error = host_path + ": " + result.error;
  return result;
}

namespace {

// The system's reason at the end of a file error's message.
std::string reason_of(const std::string& message) {
  const std::size_t colon = message.rfind(": ");
  return colon == std::string::npos ? message : message.substr(colon + 2);
}

}  // namespace

MemWrite update_mem(const std::string& host_path,
                    const std::function<std::vector<MemVar>(const MemContents& on_disk)>& change) {
  auto target = resolve_own_links(host_path);
  if (!target) return {host_path + ": cannot be written (" + reason_of(target.message()) + ")"};
  // One writer at a time: the file in place is locked until the new one has replaced it.
  auto in_place = FileLock::acquire(*target, "write");
  if (!in_place) {
    const bool in_use = in_place.message().ends_with(kInUseReason);
    return {host_path + ": " + (in_use ? std::string(kInUseReason) : in_place.message())};
  }
  MemContents on_disk;
  if (in_place->holds()) on_disk = load_mem(*target);
  MemEncoding encoding = encode_mem(change(on_disk));
  if (!encoding.ok()) return {host_path + ": " + encoding.error};
  // The new file is locked from its making until it has taken the old one's place, so that
  // another copy's clean-up of leftovers leaves it alone.
  auto file = AtomicFile::begin(*target, kOwnerOnly, Links::kReplace);
  Status written = file ? file->append(encoding.bytes) : file.status();
  if (written) written = file->commit();
  if (!written) return {host_path + ": cannot be written (" + reason_of(written.message()) + ")"};
  return {};
}

MemWrite save_mem(const std::string& host_path, const std::vector<MemVar>& vars) {
  return update_mem(host_path, [&vars](const MemContents&) { return vars; });
}

bool matches_mask(std::string_view name, std::string_view mask) {
  // Greedy matching with one back-track point: the last "*" seen.
  std::size_t n = 0, m = 0;
  std::size_t star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      star_n = n;
    } else if (m < mask.size() &&
               (mask[m] == '?' || ascii_upper(mask[m]) == ascii_upper(name[n]))) {
      ++n;
      ++m;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace plova::rt
