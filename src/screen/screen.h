// screen/ is the text-screen toolkit: the terminal boundary and its ncurses adapter, the
// 80 x 25 screen of cells, colours, the keyboard and its key decoder, reads with pictures,
// light-bar menus, the pick list and the speaker. It stands on base alone.
//
// The drawing service: writes texts, frames and clears onto the virtual screen in the current
// colour scheme, keeps the cursor position after the last text, and saves and restores areas.
// Positions outside the 25 x 80 screen are clipped, never an error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/colors.h"
#include "screen/modes.h"
#include "screen/picture.h"
#include "screen/screen_buffer.h"

namespace plova::rt {

// A saved rectangle of cells.
struct SavedArea {
  int top = 0, left = 0, bottom = -1, right = -1;
  std::vector<Cell> cells;
};

class Screen {
 public:
  explicit Screen(Modes& modes);

  ScreenBuffer& buffer() { return buffer_; }
  const ScreenBuffer& buffer() const { return buffer_; }

  // Current scheme, from a colour text or parsed.
  void set_color(std::string_view color_text);
  void set_scheme(const ColorScheme& scheme);
  const ColorScheme& scheme() const { return scheme_; }

  // Writes text at row, col in the standard colour; the text position moves past it.
  void say(int row, int col, std::string_view text);
  void say(int row, int col, std::string_view text, std::string_view picture);
  void say_number(int row, int col, double value, std::string_view picture);
  // Writes text in an explicit attribute (menus, fields); the text position moves past it.
  void say_attr(int row, int col, std::string_view text, Attr attr);
  // Position after the last text written (for fields placed right after a text).
  int text_row() const { return text_row_; }
  int text_col() const { return text_col_; }

  // Clearing, with blanks in the standard colour; the text position and the cursor move to the
  // top left of the cleared area.
  void clear_all();  // whole screen; text position and cursor to 0,0
  void clear_eol(int row, int col);  // from col to the end of the row
  void clear_to_end(int row, int col);  // rectangle from row,col to row 24, column 79
  void clear_rect(int top, int left, int bottom, int right);

  // Frames in the standard colour; the inside is left as it is.
  void frame_single(int top, int left, int bottom, int right);
  void frame_double(int top, int left, int bottom, int right);
  // Eight characters: top-left, top, top-right, right, bottom-right, bottom, bottom-left, left;
  // a ninth, when given, fills the inside. Missing characters are blanks. A frame one row high
  // or one column wide is drawn as a straight line.
  void frame(int top, int left, int bottom, int right, std::string_view chars);

  // Scrolls the rectangle up by n lines (negative: down), blank lines in the standard colour
  // coming in; 0, or n at least the rectangle's height, clears it.
  void scroll(int top, int left, int bottom, int right, int n);

  // Saves the part of the rectangle that lies on the screen; restore puts it back where it was.
  SavedArea save(int top = 0, int left = 0, int bottom = kScreenRows - 1,
                 int right = kScreenCols - 1) const;
  void restore(const SavedArea& area);

  void set_cursor_visible(bool visible);
  void move_cursor(int row, int col);

  // Shows the insert-mode indicator at row 0, columns 59 to 63 when the status line is on
  // (blanks while insert mode is off); the reads show it while they run.
  void show_insert_indicator(bool insert_on);

 private:
  // A rectangle cut to the screen; empty when nothing of it is on the screen.
  struct Rect {
    int top, left, bottom, right;
    bool empty() const { return top > bottom || left > right; }
  };
  static Rect clip(int top, int left, int bottom, int right);

  void put(int row, int col, std::uint8_t ch, Attr attr);
  // Writes text without moving the text position or the cursor.
  void put_text(int row, int col, std::string_view text, Attr attr);
  void fill(const Rect& rect, std::uint8_t ch, Attr attr);
  void set_text_position(int row, int col);

  Modes& modes_;
  ScreenBuffer buffer_;
  ColorScheme scheme_;
  int text_row_ = 0;
  int text_col_ = 0;
};

}  // namespace plova::rt
