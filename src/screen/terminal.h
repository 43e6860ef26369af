// screen/ is the text-screen toolkit: the terminal boundary and its ncurses adapter, the
// 80 x 25 screen of cells, colours, the keyboard and its key decoder, reads with pictures,
// light-bar menus, the pick list and the speaker. It stands on base alone.
//
// The narrow boundary between the run-time and whatever shows the screen and delivers keys:
// the ncurses terminal in the program, a scripted headless terminal in the tests.
#pragma once

#include <optional>

#include "screen/screen_buffer.h"

namespace plova::rt {

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Brings the terminal up to date with the virtual screen (cells and cursor).
  virtual void present(const ScreenBuffer& screen) = 0;

  // Waits for one key: timeout_ms < 0 waits forever, 0 only polls. Returns the key code of
  // screen/keys.h, or nothing when the time ran out.
  virtual std::optional<int> read_key(int timeout_ms) = 0;

  // Rings the bell once (a tone of the PC speaker stands for one ring).
  virtual void bell() = 0;

  // True when the display shows colours; false for a monochrome display.
  virtual bool has_color() const = 0;
};

}  // namespace plova::rt
