// Whole files as byte strings, for tests that compare, plant or damage what is on disk.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace plova::testing {

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates or replaces the file with exactly these bytes.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Overwrites bytes of a file in place (growing it with NULs when needed), as a fault on disk or
// another program would.
inline void corrupt(const std::filesystem::path& path, std::size_t offset, std::string_view bytes) {
  std::string all = read_file(path);
  if (all.size() < offset + bytes.size()) all.resize(offset + bytes.size(), '\0');
  all.replace(offset, bytes.size(), bytes);
  write_file(path, all);
}

// The UTF-16 bytes of a text, low byte first or high byte first, as another program would write
// them (a byte order mark only when the text begins with U+FEFF).
inline std::string utf16_bytes(std::u16string_view text, bool low_byte_first) {
  std::string out;
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out += low_byte_first ? std::string{low, high} : std::string{high, low};
  }
  return out;
}

}  // namespace plova::testing
