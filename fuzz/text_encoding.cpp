// The import's encoding detection and its conversion of UTF-8 and UTF-16 to code page 437.
// Detection names the encoding a byte order mark names, else UTF-8 exactly when the text up to
// an end byte is valid UTF-8 holding characters beyond ASCII, and puts the stream back where it
// was. Conversion of any bytes in any encoding ends; code page 437 text passes unchanged, ASCII
// passes unchanged from every encoding, and code page 437 text written out as UTF-8 or UTF-16
// (with the characters the screen shows for its bytes) converts back to itself.
#include "base/text_encoding.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "base/cp437.h"
#include "fuzz_support.h"

namespace {

using plova::fuzz::check;
using plova::rt::TextEncoding;

TextEncoding expected_encoding(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return TextEncoding::kUtf8;
  if (text.starts_with("\xFF\xFE")) return TextEncoding::kUtf16Le;
  if (text.starts_with("\xFE\xFF")) return TextEncoding::kUtf16Be;
  const std::string_view data = text.substr(0, text.find('\x1A'));
  bool beyond_ascii = false;
  for (char c : data) beyond_ascii = beyond_ascii || static_cast<std::uint8_t>(c) >= 0x80;
  return beyond_ascii && plova::fuzz::valid_utf8(data) ? TextEncoding::kUtf8 : TextEncoding::kCp437;
}

void check_detection(std::string_view text) {
  std::istringstream in{std::string(text)};
  auto found = plova::rt::detect_text_encoding(in);
  check(found.is_ok(), "the encoding of a string cannot be told");
  check(*found == expected_encoding(text), "the encoding found is not the encoding of the text");
  const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  check(after == text, "detection did not put the stream back");
}

std::string convert(TextEncoding from, std::string_view text) {
  auto converter = plova::rt::Cp437Converter::open(from);
  check(converter.is_ok(), "no converter for an encoding the import reads");
  return converter->convert(text);
}

void put_utf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

void put_utf16(std::string& out, char32_t ch, bool little_end_first) {
  const auto high = static_cast<char>(ch >> 8);
  const auto low = static_cast<char>(ch & 0xFF);
  out += little_end_first ? low : high;
  out += little_end_first ? high : low;
}

// Code page 437 text from the input: its printable bytes (the control bytes' glyphs are not
// what a file holds for them).
std::string printable_cp437(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (static_cast<std::uint8_t>(c) >= 0x20 && c != 0x7F) out += c;
  }
  return out;
}

void check_round_trips(std::string_view bytes) {
  const std::string text = printable_cp437(bytes);
  std::string utf8;
  std::string utf16le;
  std::string utf16be;
  bool ascii = true;
  for (char c : text) {
    const char32_t ch = plova::rt::cp437_to_unicode(static_cast<std::uint8_t>(c));
    put_utf8(utf8, ch);
    put_utf16(utf16le, ch, true);
    put_utf16(utf16be, ch, false);
    ascii = ascii && static_cast<std::uint8_t>(c) < 0x80;
  }
  check(convert(TextEncoding::kUtf8, utf8) == text, "text written as UTF-8 converts otherwise");
  check(convert(TextEncoding::kUtf16Le, utf16le) == text,
        "text written as UTF-16LE converts otherwise");
  check(convert(TextEncoding::kUtf16Be, utf16be) == text,
        "text written as UTF-16BE converts otherwise");
  if (ascii) check(utf8 == text, "ASCII written as UTF-8 is not itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_detection(bytes);
  check(convert(TextEncoding::kCp437, bytes) == bytes, "code page 437 text changed");
  (void)convert(TextEncoding::kUtf8, bytes);
  (void)convert(TextEncoding::kUtf16Le, bytes);
  (void)convert(TextEncoding::kUtf16Be, bytes);
  check_round_trips(bytes);
  return 0;
}
