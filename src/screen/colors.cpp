#include "screen/colors.h"

#include <array>
#include <cstddef>

namespace plova::rt {
namespace {

// The three colour letters are the PC's colour bits, so "BG" and "GB" both name cyan and
// "GR" and "RG" both name brown; N is no bit at all and W all three.
int color_bits(char letter) {
  switch (letter) {
    case 'B':
    case 'b':
      return 1;
    case 'G':
    case 'g':
      return 2;
    case 'R':
    case 'r':
      return 4;
    case 'W':
    case 'w':
      return 7;
    default:
      return 0;
  }
}

bool is_blank(std::string_view text) {
  for (char c : text) {
    if (c != ' ') return false;
  }
  return true;
}

// One "fg/bg" pair. "+" brightens the foreground and "*" blinks wherever they stand in the
// pair, since the attribute byte has no bright background.
Attr parse_pair(std::string_view pair) {
  int fg = 0;
  int bg = 0;
  bool bright = false;
  bool blink = false;
  bool in_background = false;
  for (char c : pair) {
    if (c == '/') {
      in_background = true;
    } else if (c == '+') {
      bright = true;
    } else if (c == '*') {
      blink = true;
    } else if (in_background) {
      bg |= color_bits(c);
    } else {
      fg |= color_bits(c);
    }
  }
  return make_attr(fg | (bright ? 8 : 0), bg, blink);
}

}  // namespace

ColorScheme parse_color_scheme(std::string_view text) {
  ColorScheme scheme;
  std::array<Attr*, 5> slots = {&scheme.standard, &scheme.enhanced, &scheme.border,
                                &scheme.background, &scheme.unselected};
  bool unselected_given = false;
  std::size_t index = 0;
  std::size_t start = 0;
  while (index < slots.size() && start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view part = text.substr(start, comma - start);
    if (!is_blank(part)) {
      *slots[index] = parse_pair(part);
      if (index == 4) unselected_given = true;
    }
    ++index;
    start = comma + 1;
  }
  if (!unselected_given) scheme.unselected = scheme.enhanced;
  return scheme;
}

}  // namespace plova::rt
