// screen/ is the text-screen toolkit: the terminal boundary and its ncurses adapter, the
// 80 x 25 screen of cells, colours, the keyboard and its key decoder, reads with pictures,
// light-bar menus, the pick list and the speaker. It stands on base alone.
//
// The virtual 25 x 80 text screen: one code page 437 byte and one PC attribute byte per cell,
// plus the cursor. Everything the procedures draw lands here; a terminal shows it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace plova::rt {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

// PC text attribute: bits 0-3 foreground (8-15 bright), bits 4-6 background, bit 7 blink.
using Attr = std::uint8_t;

constexpr Attr make_attr(int fg, int bg, bool blink = false) {
  return static_cast<Attr>((fg & 0x0F) | ((bg & 0x07) << 4) | (blink ? 0x80 : 0));
}
constexpr int attr_fg(Attr a) { return a & 0x0F; }
constexpr int attr_bg(Attr a) { return (a >> 4) & 0x07; }
constexpr bool attr_blink(Attr a) { return (a & 0x80) != 0; }

struct Cell {
  std::uint8_t ch = ' ';
  Attr attr = make_attr(7, 0);
  friend bool operator==(const Cell&, const Cell&) = default;
};

class ScreenBuffer {
 public:
  // Out-of-range positions are clipped by the writers; at() requires a valid position.
  static constexpr bool valid(int row, int col) {
    return row >= 0 && row < kScreenRows && col >= 0 && col < kScreenCols;
  }
  Cell& at(int row, int col) { return cells_[static_cast<std::size_t>(row * kScreenCols + col)]; }
  const Cell& at(int row, int col) const {
    return cells_[static_cast<std::size_t>(row * kScreenCols + col)];
  }

  // The characters of one row (or a part of it) as raw bytes, for tests and diagnostics.
  std::string row_text(int row, int col = 0, int len = kScreenCols) const {
    std::string out;
    for (int c = col; c < col + len && c < kScreenCols; ++c) out += static_cast<char>(at(row, c).ch);
    return out;
  }

  int cursor_row = 0;
  int cursor_col = 0;
  bool cursor_visible = false;

  friend bool operator==(const ScreenBuffer&, const ScreenBuffer&) = default;

 private:
  std::array<Cell, kScreenRows * kScreenCols> cells_{};
};

}  // namespace plova::rt
