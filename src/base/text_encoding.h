// base/ is the ground floor of the run-time: results, the clock, DOS paths, file services and
// locks, host files, character sets (code page 437, UTF-8 and the others through iconv), text
// wrap and helper threads. Every other floor stands on it; it stands on the system alone.
//
// The character encodings of text files read in, and their conversion to code page 437, the
// character set every stored text is in. Unicode text (UTF-8, UTF-16) is converted through the C
// library's iconv: characters the code page lacks become their nearest plain form where there is
// one (an en dash a "-"), "?" where there is none.
#pragma once

#include <iconv.h>
#include <locale.h>

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

#include "base/result.h"

namespace plova::rt {

enum class TextEncoding { kCp437, kUtf8, kUtf16Le, kUtf16Be };

// The encoding's name as iconv knows it ("IBM437", "UTF-8", "UTF-16LE", "UTF-16BE").
const char* encoding_name(TextEncoding encoding);

// Which encoding the text from the stream's position on is in: a byte order mark names UTF-8 or
// UTF-16 (little or big end first); without one the text, up to an end byte 26, is UTF-8 when it
// is valid UTF-8 holding characters beyond ASCII, and code page 437 otherwise. The stream is put
// back where it was; an error when it cannot be read or put back.
Result<TextEncoding> detect_text_encoding(std::istream& in);

// Turns text of one encoding into code page 437. Code page 437 text passes unchanged; bytes that
// are not valid in a Unicode encoding become "?". The nearest plain forms are those of the
// C.UTF-8 locale, so what a file imports as does not depend on the user's locale.
class Cp437Converter {
 public:
  static Result<Cp437Converter> open(TextEncoding from);

  Cp437Converter(Cp437Converter&& other) noexcept;
  Cp437Converter& operator=(Cp437Converter&& other) noexcept;
  Cp437Converter(const Cp437Converter&) = delete;
  Cp437Converter& operator=(const Cp437Converter&) = delete;
  ~Cp437Converter();

  // The code page 437 form of `text`; a character cut off at its end is left out.
  std::string convert(std::string_view text);

 private:
  Cp437Converter() = default;
  void release();

  TextEncoding from_ = TextEncoding::kCp437;
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
  locale_t neutral_ = static_cast<locale_t>(nullptr);
};

}  // namespace plova::rt
