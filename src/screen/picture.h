// screen/ is the text-screen toolkit: the terminal boundary and its ncurses adapter, the
// 80 x 25 screen of cells, colours, the keyboard and its key decoder, reads with pictures,
// light-bar menus, the pick list and the speaker. It stands on base alone.
//
// Pictures: the templates that format values for display and filter what is typed into a field.
// Function part: "@!" all capitals, "@K" first typed key clears the field, "@Z" blank when zero;
// template characters: "!" capital, "X" any, "9" digit, "N" letter or digit, "A" letter, "#" digit,
// blank or sign; numeric templates such as "9999", "99.99", "99,999" (commas and the point are
// literal). Any other mask character is a literal. A text picture shorter than the value leaves
// the rest of the value as "X". Letters are the ASCII ones; bytes are code page 437.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plova::rt {

struct Picture {
  bool all_upper = false;  // "@!"
  bool clear_on_type = false;  // "@K"
  bool blank_zero = false;  // "@Z"
  std::string mask;  // template part, may be empty
  bool numeric() const;  // true for templates made of 9 # , . only (with at least one 9 or #)
};

Picture parse_picture(std::string_view picture);

// A text as shown through the picture, at the value's width (or the mask's when that is longer
// for numeric values). Literal mask characters are inserted for display only.
std::string format_text(std::string_view value, const Picture& picture);

// A number as shown through a numeric picture, right-aligned in the mask's width; "@Z" gives
// blanks for zero. Without a mask: 10 positions, decimals as needed (as the old run-time did).
std::string format_number(double value, const Picture& picture);

// The character typed at template position `pos`, converted ("!" and "@!" capitalise a-z only),
// or nothing when the template refuses it there. Literal positions and control codes (below 32)
// refuse everything; positions past the mask take any character.
std::optional<char> accept_char(const Picture& picture, std::size_t pos, char typed);

// True when position `pos` of the mask takes a typed character (false for literals such as the
// comma and point of a numeric mask). Positions past the mask are editable.
bool is_edit_position(const Picture& picture, std::size_t pos);

// Upper-cases a-z only, leaving every other byte as it is.
char upper_ascii(char c);

}  // namespace plova::rt
