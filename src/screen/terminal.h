// The narrow boundary between the run-time and whatever shows the screen and delivers keys:
// the ncurses terminal in the program, a scripted headless terminal in the tests.
#pragma once

#include <optional>

#include "runtime/screen_buffer.h"

namespace plova::rt {

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Brings the terminal up to date with the virtual screen (cells and cursor).
  virtual void present(const ScreenBuffer& screen) = 0;

  // Waits for one key: timeout_ms < 0 waits forever, 0 only polls. Returns the key code of
  // runtime/keys.h, or nothing when the time ran out.
  virtual std::optional<int> read_key(int timeout_ms) = 0;

  // Rings the bell once (a tone of the PC speaker stands for one ring).
  virtual void bell() = 0;

  // True when the display shows colours; false for a monochrome display.
  virtual bool has_color() const = 0;
};

}  // namespace plova::rt
