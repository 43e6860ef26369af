// screen/ is the text-screen toolkit: the terminal boundary and its ncurses adapter, the
// 80 x 25 screen of cells, colours, the keyboard and its key decoder, reads with pictures,
// light-bar menus, the pick list and the speaker. It stands on base alone.
//
// Colour schemes: a colour text such as "GR+/B,N/W,,,N/W" names five foreground/background pairs
// (standard, enhanced, border, background, unselected). Letters N B G BG R RB GR W, "+" bright,
// "*" blinking. An empty or missing part keeps its default.
#pragma once

#include <string_view>

#include "screen/screen_buffer.h"

namespace plova::rt {

struct ColorScheme {
  Attr standard = make_attr(7, 0);
  Attr enhanced = make_attr(0, 7);
  Attr border = make_attr(0, 0);
  Attr background = make_attr(0, 0);
  Attr unselected = make_attr(0, 7);  // defaults to the enhanced pair when not given
  friend bool operator==(const ColorScheme&, const ColorScheme&) = default;
};

// Parses a colour text; unknown letters are ignored, never an error.
ColorScheme parse_color_scheme(std::string_view text);

}  // namespace plova::rt
