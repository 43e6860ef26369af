// The keyboard service: a type-ahead buffer in front of the terminal, the last key read, and the
// waits of the procedures. Before any wait the screen is shown on the terminal.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "runtime/clock.h"
#include "runtime/screen.h"
#include "runtime/terminal.h"

namespace plova::rt {

class Keyboard {
 public:
  Keyboard(Terminal& terminal, Clock& clock, Screen& screen);

  // Waits up to `seconds` for a key (0 waits forever); returns its code, 0 when none came.
  int inkey(double seconds);
  // Returns a waiting key at once, 0 when none.
  int poll();
  // The code of the last key read by any wait, poll, read or menu.
  int last_key() const { return last_key_; }
  // Reads one key (the buffer first, then the terminal) for the read and menu services:
  // `timeout_ms` < 0 waits forever. Sets the last key.
  int next_key(int timeout_ms = -1);

  // Puts text into the type-ahead buffer; it is read before anything typed.
  void stuff(std::string_view keys);
  void stuff_key(int code);
  // Discards the type-ahead buffer and whatever the terminal has waiting.
  void clear_typeahead();

  // Shows `prompt` at the text position, waits for a key and returns it as a one-character
  // string (empty for a key without a character, such as Enter).
  std::string wait(std::string_view prompt);

 private:
  Terminal& terminal_;
  Clock& clock_;
  Screen& screen_;
  std::deque<int> buffer_;
  int last_key_ = 0;
};

}  // namespace plova::rt
