// base/ is the ground floor of the run-time: results, the clock, DOS paths, file services and
// locks, host files, character sets (code page 437, UTF-8 and the others through iconv), text
// wrap and helper threads. Every other floor stands on it; it stands on the system alone.
//
// Characters as UTF-8 text, the form the PDF's text and the terminal take them in.
#pragma once

#include <string>
#include <string_view>

namespace plova::rt {

std::string to_utf8(std::u32string_view text);

}  // namespace plova::rt
