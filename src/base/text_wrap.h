// base/ is the ground floor of the run-time: results, the clock, DOS paths, file services and
// locks, host files, character sets (code page 437, UTF-8 and the others through iconv), text
// wrap and helper threads. Every other floor stands on it; it stands on the system alone.
//
// Breaking a text into lines of a given width where a reader expects a line to end: at blanks
// and, in a path, after its separators. Only a run with no such place is cut at the width.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plova::rt {

// Lines of at most `width` characters. Each ends at the last place that lets it fit: a blank
// (the blanks there are dropped) or just after one of the `break_after` characters. A run of
// more than `width` characters without such a place is cut at the width. Empty for an empty
// text or a width of 0.
std::vector<std::string> wrap_text(std::string_view text, std::size_t width,
                                   std::string_view break_after = {});

// `line` with "..." at its end, within `width`: what does not fit goes, back to a blank when
// the line has one, so that no word stands cut before the dots.
std::string with_ellipsis(std::string_view line, std::size_t width);

}  // namespace plova::rt
