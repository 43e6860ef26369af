#include "runtime/mem_file.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "runtime/file_ops.h"
#include "runtime/key_expression.h"

namespace plova::rt {

namespace {

constexpr size_t kEntryHeader = 32;
constexpr size_t kMaxName = 10;
constexpr size_t kMaxText = 254;
constexpr char kEnd = 0x1A;
static_assert(std::endian::native == std::endian::little,
              "numbers are stored as the host's doubles");

bool is_name_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

char type_letter(const MemValue& value) {
  if (std::holds_alternative<std::string>(value)) return 'C';
  if (std::holds_alternative<double>(value)) return 'N';
  return 'L';
}

Status encode(const MemVariable& v, std::string& out) {
  const std::string name = ascii_upper(v.name);
  const auto bad = [&](const std::string& why) {
    return Status::error("variable " + name + ": " + why, ErrorKind::kInvalid);
  };
  if (name.empty() || name.size() > kMaxName) return bad("a name has 1 to 10 characters");
  for (char c : name) {
    if (!is_name_char(c)) return bad("a name holds letters, digits and _ only");
  }
  std::string header(kEntryHeader, '\0');
  header.replace(0, name.size(), name);
  header[11] = static_cast<char>(type_letter(v.value) | 0x80);
  std::string value;
  if (const auto* text = std::get_if<std::string>(&v.value)) {
    if (text->size() > kMaxText) return bad("a text of more than 254 characters cannot be saved");
    if (text->find('\0') != std::string::npos) return bad("a text cannot hold a NUL");
    header[16] = static_cast<char>(text->size() + 1);
    value = *text + '\0';
  } else if (const auto* number = std::get_if<double>(&v.value)) {
    header[16] = static_cast<char>(v.width == 0 ? 10 : v.width);
    header[17] = static_cast<char>(v.decimals);
    value.resize(sizeof(double));
    std::memcpy(value.data(), number, sizeof(double));
  } else {
    header[16] = 1;
    value = std::get<bool>(v.value) ? '\1' : '\0';
  }
  out += header;
  out += value;
  return Status::ok();
}

}  // namespace

bool name_matches_mask(std::string_view name, std::string_view mask) {
  if (mask.empty()) return name.empty();
  if (mask.front() == '*') {
    for (size_t skip = 0; skip <= name.size(); ++skip) {
      if (name_matches_mask(name.substr(skip), mask.substr(1))) return true;
    }
    return false;
  }
  if (name.empty()) return false;
  const bool same = mask.front() == '?' || same_name(name.substr(0, 1), mask.substr(0, 1));
  return same && name_matches_mask(name.substr(1), mask.substr(1));
}

Status save_mem_file(const std::string& path, const std::vector<MemVariable>& variables) {
  std::string bytes;
  for (const MemVariable& v : variables) {
    if (Status s = encode(v, bytes); !s) {
      return Status::error("save " + path + ": " + s.message(), ErrorKind::kInvalid);
    }
  }
  bytes += kEnd;
  return replace_file_atomically(path, bytes, 0600);
}

MemRestore restore_mem_file(const std::string& path) {
  MemRestore result;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    errno = file_exists(path) ? EACCES : ENOENT;
    result.status = system_error("read settings file", path);
    return result;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    result.status =
        Status::error("read settings file " + path + ": read error", ErrorKind::kUnreadable);
    return result;
  }
  const auto stop = [&](size_t entry, const std::string& why) {
    result.status =
        Status::error("settings file " + path + ", variable " + std::to_string(entry) + ": " + why,
                      ErrorKind::kDamaged);
    return result;
  };
  size_t at = 0;
  for (size_t entry = 1;; ++entry) {
    if (at == bytes.size() || bytes[at] == kEnd) return result;
    if (bytes.size() - at < kEntryHeader) return stop(entry, "the file is cut short");
    const std::string_view header(bytes.data() + at, kEntryHeader);
    size_t name_len = 0;
    while (name_len < 11 && header[name_len] != '\0') ++name_len;
    MemVariable v;
    v.name = ascii_upper(header.substr(0, name_len));
    if (name_len == 0 || name_len > kMaxName) return stop(entry, "no valid name");
    for (char c : v.name) {
      if (!is_name_char(c)) return stop(entry, "no valid name");
    }
    const char type = ascii_upper(std::string(1, static_cast<char>(header[11] & 0x7F)))[0];
    const auto length = static_cast<unsigned char>(header[16]);
    at += kEntryHeader;
    const size_t value_size = type == 'C'   ? length
                              : type == 'N' ? sizeof(double)
                              : type == 'L' ? 1
                                            : 0;
    if (value_size == 0) return stop(entry, v.name + " has an unknown type or length");
    if (bytes.size() - at < value_size) return stop(entry, v.name + " is cut short");
    const std::string_view value(bytes.data() + at, value_size);
    if (type == 'C') {
      v.value = std::string(value.substr(0, value.find('\0')));
    } else if (type == 'N') {
      double number = 0;
      std::memcpy(&number, value.data(), sizeof number);
      v.value = number;
      v.width = length;
      v.decimals = static_cast<uint8_t>(header[17]);
    } else {
      // Other writers put a letter where we put 1.
      v.value =
          value[0] == '\1' || std::string_view("TtYy").find(value[0]) != std::string_view::npos;
    }
    at += value_size;
    result.variables.push_back(std::move(v));
  }
}

}  // namespace plova::rt
