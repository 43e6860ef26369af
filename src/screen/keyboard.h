// screen/ is the text-screen toolkit: the terminal boundary and its ncurses adapter, the
// 80 x 25 screen of cells, colours, the keyboard and its key decoder, reads with pictures,
// light-bar menus, the pick list and the speaker. It stands on base alone.
//
// The keyboard service: a type-ahead buffer in front of the terminal, the last key read, and the
// waits of the procedures. Before any wait or poll the screen is shown on the terminal, so that
// what the user sees is always what the program has drawn.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "screen/screen.h"
#include "screen/terminal.h"

namespace plova::rt {

class Keyboard {
 public:
  Keyboard(Terminal& terminal, Clock& clock, Screen& screen);

  // Waits up to `seconds` for a key (0 or less waits forever); returns its code, 0 when none came.
  int inkey(double seconds);
  // Returns a waiting key at once, 0 when none.
  int poll();
  // The code of the last key read by any wait, poll, read or menu. A wait or poll that ends
  // without a key leaves it as it was.
  int last_key() const { return last_key_; }
  // Reads one key (the buffer first, then the terminal) for the read and menu services:
  // `timeout_ms` < 0 waits forever, 0 polls. Returns 0 when no key came.
  int next_key(int timeout_ms = -1);

  // Appends to the type-ahead buffer; its keys are read before anything typed. A stuffed 0 is
  // a key too: reading it back sets the last key to 0.
  void stuff(std::string_view keys);
  void stuff_key(int code);
  // Discards the type-ahead buffer and whatever the terminal has waiting.
  void clear_typeahead();

  // Shows `prompt` at the text position, waits for a key and returns it as a one-character
  // string ("\r" for Enter); empty for a key outside the byte range.
  std::string wait(std::string_view prompt);

  // Rings the terminal bell once (the read's bell at a field's end).
  void bell();

 private:
  int take(std::optional<int> key);

  Terminal& terminal_;
  Clock& clock_;
  Screen& screen_;
  std::deque<int> buffer_;
  int last_key_ = 0;
};

}  // namespace plova::rt
