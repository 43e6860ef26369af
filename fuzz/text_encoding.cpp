// The import's encoding detection and its conversion of UTF-8, UTF-16 and Windows-1252 to code
// page 437. Detection names the encoding a byte order mark names; else, for the text up to an
// end byte, UTF-8 exactly when it is valid UTF-8 holding characters beyond ASCII; else code page
// 437 when it holds control codes; else Windows-1252 exactly when, counting the bytes beyond ASCII
// that stand between two letters of a reading (a letter: an ASCII letter, or a byte whose
// character in that code page is a Latin letter from U+00C0 to U+017F, × and ÷ aside; a blank
// stands before the text, and its last byte has nothing after it), Windows-1252 reads more of
// them as letters than code page 437 does, and reads at most one of them in five as no letter;
// else code page 437. Detection puts the stream back where it was, and the sniffer gives the
// same verdict whatever pieces the text comes in. Conversion of any bytes in any encoding ends;
// code page 437 text passes unchanged, ASCII passes unchanged from every encoding, and code page
// 437 text written out as UTF-8, UTF-16 or Windows-1252 (with the characters the screen shows for
// its bytes; in Windows-1252 those it has) converts back to itself.
#include "base/text_encoding.h"

#include <iconv.h>

#include <array>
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

constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The characters of Windows-1252's bytes beyond ASCII, as the C library's iconv reads them.
const std::array<char32_t, 128>& windows1252_characters() {
  static const std::array<char32_t, 128> table = [] {
    std::array<char32_t, 128> out{};
    out.fill(kNoCharacter);
    const iconv_t cd = iconv_open("UTF-32LE", "WINDOWS-1252");
    check(cd != reinterpret_cast<iconv_t>(-1), "the C library has no Windows-1252");
    for (int b = 0x80; b < 0x100; ++b) {
      char in = static_cast<char>(b);
      unsigned char got[4] = {};
      char* from = &in;
      char* to = reinterpret_cast<char*>(got);
      std::size_t left = 1;
      std::size_t room = sizeof got;
      if (iconv(cd, &from, &left, &to, &room) != static_cast<std::size_t>(-1) && room == 0) {
        out[b - 0x80] = got[0] | got[1] << 8 | got[2] << 16 | static_cast<char32_t>(got[3]) << 24;
      }
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
  }();
  return table;
}

char32_t cp437_character(unsigned char byte) { return plova::rt::cp437_to_unicode(byte); }
char32_t windows1252_character(unsigned char byte) {
  return byte < 0x80 ? byte : windows1252_characters()[byte - 0x80];
}

bool latin_letter(char32_t ch) { return ch >= 0xC0 && ch <= 0x17F && ch != 0xD7 && ch != 0xF7; }
bool ascii_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// One reading of the bytes beyond ASCII between letters: how many it takes for letters.
struct Reading {
  char32_t (*character)(unsigned char);
  std::size_t letters = 0;
  std::size_t others = 0;

  bool letter(unsigned char c) const { return c >= 0x80 && latin_letter(character(c)); }
  void weigh(unsigned char before, unsigned char byte, unsigned char after) {
    const auto near = [&](unsigned char c) { return ascii_letter(c) || letter(c); };
    if (near(before) && near(after)) ++(letter(byte) ? letters : others);
  }
};

bool has_control_codes(std::string_view data) {
  for (char c : data) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') return true;
  }
  return false;
}

TextEncoding expected_encoding(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return TextEncoding::kUtf8;
  if (text.starts_with("\xFF\xFE")) return TextEncoding::kUtf16Le;
  if (text.starts_with("\xFE\xFF")) return TextEncoding::kUtf16Be;
  const std::string_view data = text.substr(0, text.find('\x1A'));
  bool beyond_ascii = false;
  for (char c : data) beyond_ascii = beyond_ascii || static_cast<std::uint8_t>(c) >= 0x80;
  if (beyond_ascii && plova::fuzz::valid_utf8(data)) return TextEncoding::kUtf8;
  if (has_control_codes(data)) return TextEncoding::kCp437;
  Reading dos{cp437_character};
  Reading windows{windows1252_character};
  for (std::size_t i = 0; i + 1 < data.size(); ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (byte < 0x80) continue;
    const auto before = static_cast<unsigned char>(i == 0 ? ' ' : data[i - 1]);
    const auto after = static_cast<unsigned char>(data[i + 1]);
    dos.weigh(before, byte, after);
    windows.weigh(before, byte, after);
  }
  const bool windows_better =
      windows.letters > dos.letters && windows.others * 4 <= windows.letters;
  return windows_better ? TextEncoding::kWindows1252 : TextEncoding::kCp437;
}

// The sniffer's verdict when the text comes in pieces of `piece` bytes.
TextEncoding sniffed_in_pieces(std::string_view text, std::size_t piece) {
  plova::rt::EncodingSniffer sniffer;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    if (!sniffer.take(text.substr(at, piece))) break;
  }
  return sniffer.verdict();
}

void check_detection(std::string_view text) {
  std::istringstream in{std::string(text)};
  auto found = plova::rt::detect_text_encoding(in);
  check(found.is_ok(), "the encoding of a string cannot be told");
  check(*found == expected_encoding(text), "the encoding found is not the encoding of the text");
  const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  check(after == text, "detection did not put the stream back");
  for (std::size_t piece : {std::size_t{1}, text.size() / 2 + 1, text.size() / 3 + 1}) {
    check(sniffed_in_pieces(text, piece) == *found, "the verdict depends on the text's pieces");
  }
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

// The Windows-1252 byte of a character, or -1 where the code page lacks it.
int windows1252_byte(char32_t ch) {
  if (ch < 0x80) return static_cast<int>(ch);
  for (int b = 0x80; b < 0x100; ++b) {
    if (windows1252_characters()[b - 0x80] == ch) return b;
  }
  return -1;
}

void check_round_trips(std::string_view bytes) {
  const std::string text = printable_cp437(bytes);
  std::string utf8;
  std::string utf16le;
  std::string utf16be;
  std::string windows;      // the characters Windows-1252 has, in it
  std::string has_windows;  // and the same in code page 437
  bool ascii = true;
  for (char c : text) {
    const char32_t ch = plova::rt::cp437_to_unicode(static_cast<std::uint8_t>(c));
    put_utf8(utf8, ch);
    put_utf16(utf16le, ch, true);
    put_utf16(utf16be, ch, false);
    if (const int b = windows1252_byte(ch); b >= 0) {
      windows += static_cast<char>(b);
      has_windows += c;
    }
    ascii = ascii && static_cast<std::uint8_t>(c) < 0x80;
  }
  check(convert(TextEncoding::kUtf8, utf8) == text, "text written as UTF-8 converts otherwise");
  check(convert(TextEncoding::kWindows1252, windows) == has_windows,
        "text written as Windows-1252 converts otherwise");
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
  (void)convert(TextEncoding::kWindows1252, bytes);
  check_round_trips(bytes);
  return 0;
}
