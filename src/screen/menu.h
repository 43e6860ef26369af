// screen/ is the text-screen toolkit: the terminal boundary and its ncurses adapter, the
// 80 x 25 screen of cells, colours, the keyboard and its key decoder, reads with pictures,
// light-bar menus, the pick list and the speaker. It stands on base alone.
//
// Light-bar menus: prompts written at their positions, one of them highlighted; the user moves
// the highlight with the arrow keys and chooses with Enter or by typing a prompt's first
// character. Each prompt may carry a message shown on the message row while it is highlighted.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "screen/keyboard.h"
#include "screen/modes.h"
#include "screen/screen.h"

namespace plova::rt {

struct MenuPrompt {
  MenuPrompt(int row_, int col_, std::string text_, std::string message_ = {})
      : row(row_), col(col_), text(std::move(text_)), message(std::move(message_)) {}

  int row;
  int col;
  std::string text;
  std::string message;  // empty: no message for this prompt
};

class Menus {
 public:
  Menus(Screen& screen, Keyboard& keyboard, Modes& modes);

  // Shows the prompts in the current scheme (the highlight in its enhanced colour) and returns
  // the chosen prompt's number from 1, or 0 on Esc. The highlight starts on `initial_choice`
  // (the first prompt when it is out of range). The chosen prompt stays highlighted. When any
  // prompt has a message, the highlighted prompt's message is written over the message row,
  // the one before it taken away; a menu without messages leaves the row alone.
  int menu_to(const std::vector<MenuPrompt>& prompts, int initial_choice);

  // A notice for the next menu: it stands on the message row in place of the prompt's message
  // until the first key is pressed (where a printout went, say).
  void show_notice_once(std::string notice) { notice_ = std::move(notice); }

 private:
  void highlight(const std::vector<MenuPrompt>& prompts, int index, bool on);
  void show_message(const SavedArea& under, const std::string& message);

  Screen& screen_;
  Keyboard& keyboard_;
  Modes& modes_;
  std::string notice_;
};

// The column at which a title of `length` stands centred on an 80-column row: 40 less half the
// length, a half length raised.
int centred_column(int length);
// The column of a centred menu message: half of what the row leaves free, a half raised.
int message_column(int length);

}  // namespace plova::rt
