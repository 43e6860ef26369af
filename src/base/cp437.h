// base/ is the ground floor of the run-time: results, the clock, DOS paths, file services and
// locks, host files, character sets (code page 437, UTF-8 and the others through iconv), text
// wrap and helper threads. Every other floor stands on it; it stands on the system alone.
//
// Code page 437, the PC character set, against Unicode: every byte has the character the PC
// showed for it (box drawing, blocks, arrows and the glyphs of the control codes included), and
// typed Unicode characters map back to the byte that shows them.
#pragma once

#include <cstdint>
#include <optional>

namespace plova::rt {

// The character a PC screen shows for the byte (byte 0 shows as a blank).
char32_t cp437_to_unicode(std::uint8_t byte);

// The byte that shows `ch`, or nothing when code page 437 has no such character.
std::optional<std::uint8_t> unicode_to_cp437(char32_t ch);

// A plain ASCII character that stands in for the byte on a terminal that cannot show Unicode:
// lines become "-", "=", "|" and "+", blocks "#", accented letters their base letter.
char cp437_to_ascii(std::uint8_t byte);

}  // namespace plova::rt
