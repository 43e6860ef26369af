// exchange/ reads and writes the text formats entries travel in between programs: delimited
// text and vCard text. It stands on base alone and never reaches a screen or printer.
//
// vCard text (versions 2.1, 3.0 and 4.0): reading a file of cards into properties with their
// parameters and UTF-8 values (lines unfolded, quoted-printable decoded, other character sets
// converted), splitting and unescaping those values, and writing content lines escaped and
// folded at 75 octets with CR LF. Knows nothing of what the properties mean to a program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace plova::rt {

// The largest vCard file read; larger files are refused before any byte is read.
inline constexpr std::size_t kVcardFileLimit = 64u * 1024u * 1024u;
// The longest content line written, in octets, before it is folded.
inline constexpr std::size_t kVcardFoldAt = 75;

// One parameter of a content line, its name in capitals and its values as given
// ("TYPE=home,work" and "TYPE=home;TYPE=work" both give two values). A bare 2.1 parameter
// ("TEL;HOME") is a TYPE holding that value, or the ENCODING or VALUE it names.
struct VcardParameter {
  std::string name;
  std::vector<std::string> values;
};

struct VcardProperty {
  std::string name;   // in capitals, without its group ("item1.TEL" is TEL)
  std::string group;  // as written ("item1"), empty when it has none
  std::vector<VcardParameter> parameters;
  // UTF-8 text, its escapes and separators still in it: unfolded, quoted-printable decoded and
  // converted from the charset it names (or, when it is no UTF-8 and names none, from
  // Windows-1252, which old mail programs wrote).
  std::string value;
  bool inline_binary = false;  // base64 data (a photo, a sound, a key), left as it stands
  std::size_t line = 0;        // where it begins in the file, from 1

  // Whether a TYPE value equals type, letters in any case.
  bool has_type(std::string_view type) const;
  // The values of the parameter, empty when it is not given.
  std::vector<std::string> parameter(std::string_view name) const;
};

struct Vcard {
  std::string version;                    // as its VERSION line gives it; empty when it has none
  std::size_t line = 0;                   // of its BEGIN:VCARD line
  std::vector<VcardProperty> properties;  // in file order, BEGIN, END and VERSION left out
};

// Reads a vCard file whole: a regular file of at most kVcardFileLimit bytes. Errors name the
// path as given.
Result<std::string> read_vcard_file(const std::string& path);

// Every card of a file's bytes (a UTF-8 or UTF-16 byte order mark, a closing byte 26 and blank
// lines between cards allowed). Text that is no vCard, a card cut short, binary data and lines
// that are no content lines are errors naming the line.
Result<std::vector<Vcard>> parse_vcards(std::string_view bytes);

// A text value unescaped by the rules of its card's version: "\n" a line feed, "\," "\;" "\\"
// the character (2.1 knows only "\;"). Line ends of any kind become a line feed.
std::string vcard_text(std::string_view value, std::string_view version);
// A list value: the texts between unescaped commas (in 2.1, which has no lists, one text).
std::vector<std::string> vcard_list(std::string_view value, std::string_view version);
// A structured value (N, ADR): its components between unescaped semicolons, each a list.
std::vector<std::vector<std::string>> vcard_components(std::string_view value,
                                                       std::string_view version);

// A text escaped for a value of version 3.0 or 4.0: backslash, comma, semicolon and line feed.
// A text value of 4.0 (NOTE, FN) leaves semicolons as they are: only the components of a
// structured value (N, ADR) escape them there.
std::string vcard_escape(std::string_view text, bool semicolons = true);
// A content line ("NAME;PARAM=x:value", already escaped) folded at kVcardFoldAt octets, never
// inside a UTF-8 character, each piece ending with CR LF.
std::string vcard_folded_line(std::string_view line);

}  // namespace plova::rt
