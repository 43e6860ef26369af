// base/ is the ground floor of the run-time: results, the clock, DOS paths, file services and
// locks, host files, character sets (code page 437, UTF-8 and the others through iconv), text
// wrap and helper threads. Every other floor stands on it; it stands on the system alone.
//
// The character encodings of text files read in, and their conversion to code page 437, the
// character set every stored text is in; and the byte maps between code page 437 and the other
// one-byte code pages a table may be written in. Letters code page 437 has are mapped by table;
// the C library's iconv is asked only for characters it lacks, once each: they become their
// nearest plain form where there is one (an en dash a "-"), "?" where there is none.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"

namespace plova::rt {

enum class TextEncoding { kCp437, kUtf8, kUtf16Le, kUtf16Be, kWindows1252 };

// The encoding's name as iconv knows it ("IBM437", "UTF-8", "UTF-16LE", "UTF-16BE",
// "WINDOWS-1252").
const char* encoding_name(TextEncoding encoding);
// The encoding as a user knows it ("code page 437", "UTF-8", "UTF-16", "Windows-1252").
const char* encoding_title(TextEncoding encoding);

// Tells a text's encoding from its bytes, fed in pieces from its start up to an end byte 26. A
// byte order mark names UTF-8 or UTF-16; valid UTF-8 with characters beyond ASCII is UTF-8. Any
// other text is Windows-1252 when its bytes beyond ASCII stand, as Windows-1252 reads them, for
// letters among letters, and code page 437 reads them as box drawing, mathematical signs or
// punctuation there ("M\xFCller", "Lef\xE8vre", "C\xF4t\xE9"); else, and when nothing tells the
// two apart (a code page 437 "Stra\xE1e"), it is code page 437, as DOS programs wrote it. Text
// with control codes (binary data) is code page 437.
class EncodingSniffer {
 public:
  // Takes the next piece of the text; false once the verdict cannot change (an end byte, a byte
  // order mark), so that the rest need not be read. The verdict does not depend on where the
  // text is cut into pieces.
  bool take(std::string_view bytes);
  TextEncoding verdict() const;

 private:
  void count_letters(const unsigned char* at, std::size_t length);

  std::string head_;  // the first bytes, until a byte order mark can be told
  bool ended_ = false;
  TextEncoding marked_ = TextEncoding::kCp437;
  bool has_mark_ = false;
  // UTF-8: whether every byte so far is valid, and a character cut off at the end of a piece.
  bool utf8_valid_ = true;
  bool beyond_ascii_ = false;
  std::string carried_;
  bool control_codes_ = false;
  // Bytes beyond ASCII among letters, weighed for each reading: a letter there, or not.
  std::size_t cp437_letters_ = 0;
  std::size_t cp437_others_ = 0;
  std::size_t cp1252_letters_ = 0;
  std::size_t cp1252_others_ = 0;
  unsigned char before_ = ' ';   // the byte before the piece
  unsigned char before2_ = ' ';  // and the one before that
};

// Which encoding the text from the stream's position on is in (see EncodingSniffer). The
// stream is put back where it was; an error when it cannot be read or put back.
Result<TextEncoding> detect_text_encoding(std::istream& in);

// Turns text of one encoding into code page 437. Code page 437 text passes unchanged; bytes that
// are not valid in a Unicode encoding become "?" (one for a run of them). The nearest plain forms
// are those of the C.UTF-8 locale, so what a file imports as does not depend on the user's
// locale.
class Cp437Converter {
 public:
  static Result<Cp437Converter> open(TextEncoding from);

  Cp437Converter(Cp437Converter&&) noexcept;
  Cp437Converter& operator=(Cp437Converter&&) noexcept;
  ~Cp437Converter();

  // The code page 437 form of `text`; a character cut off at its end is left out. `lost`, when
  // given, is raised by the characters that code page 437 lacks (replaced or dropped) and the
  // bytes that were no characters.
  std::string convert(std::string_view text, std::size_t* lost = nullptr);
  // The same, appended to `out`.
  void append(std::string_view text, std::string& out, std::size_t* lost = nullptr);

 private:
  struct Plain;  // the nearest plain forms found so far, and iconv to find more

  Cp437Converter() = default;
  void append_character(char32_t ch, std::string& out, std::size_t* lost);
  void append_utf8(std::string_view text, std::string& out, std::size_t* lost);
  void append_utf16(std::string_view text, std::string& out, std::size_t* lost);
  void append_one_byte(std::string_view text, std::string& out, std::size_t* lost);

  TextEncoding from_ = TextEncoding::kCp437;
  // For a one-byte code page: the code page 437 text of each byte beyond ASCII, and whether the
  // byte lost its character on the way.
  std::array<std::string, 128> high_bytes_{};
  std::array<bool, 128> high_lost_{};
  std::unique_ptr<Plain> plain_;
};

// The byte maps between code page 437 and another one-byte code page (a table's), built with
// iconv once: each byte becomes the byte of the same character, or its nearest plain form where
// that is one character, or "?". Bytes below 128 stay as they are.
class CodePageMap {
 public:
  // iconv_name: the code page as iconv knows it ("IBM850", "WINDOWS-1252"). An error when iconv
  // does not know it.
  static Result<CodePageMap> open(const std::string& iconv_name);

  const std::string& name() const { return name_; }
  // In place: the code page's bytes as code page 437, and back.
  void to_cp437(char* bytes, std::size_t length) const;
  void from_cp437(char* bytes, std::size_t length) const;
  // Whether the code page 437 character comes back as itself after a trip through the code page.
  bool holds(char cp437) const {
    const auto b = static_cast<unsigned char>(cp437);
    return b < 0x80 || exact_[b - 0x80];
  }

 private:
  CodePageMap() = default;

  std::string name_;
  std::array<unsigned char, 256> to_cp437_{};
  std::array<unsigned char, 256> from_cp437_{};
  std::array<bool, 128> exact_{};
};

}  // namespace plova::rt
