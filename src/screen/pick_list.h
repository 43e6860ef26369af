// screen/ is the text-screen toolkit: the terminal boundary and its ncurses adapter, the
// 80 x 25 screen of cells, colours, the keyboard and its key decoder, reads with pictures,
// light-bar menus, the pick list and the speaker. It stands on base alone.
//
// A scrolling pick list: texts shown one per line in a window of the screen, with a highlight
// bar the user moves through them. Items can be marked unselectable: they are shown in the
// unselected colour and the bar passes over them. The list returns on any key that is not a
// movement key, so a caller can act on keys of its own and call it again where it left off;
// Alt and function keys it ignores.
#pragma once

#include <string>
#include <vector>

#include "screen/keyboard.h"
#include "screen/screen.h"

namespace plova::rt {

struct PickWindow {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

class PickList {
 public:
  PickList(Screen& screen, Keyboard& keyboard);

  // Shows `items` in `window` with the bar on item `initial` (from 1) and lets the user move it:
  // Up/Left and Down/Right by one item, Page Up/Down to the window's edge and then by a window,
  // Home and End to the first and last items. Returns the number of the item under the bar on
  // Enter or any other non-movement key (the keyboard's last key says which), 0 on Esc; 0 as
  // well when no item can be chosen. `selectable`, when given, has one flag per item.
  // The window's scroll position is kept, so a repeated call continues where the last one ended.
  int choose(const PickWindow& window, const std::vector<std::string>& items, int initial = 1,
             const std::vector<bool>& selectable = {});

  // The number (from 1) of the item on the window's top line as last shown.
  int first_shown() const { return top_ + 1; }

 private:
  Screen& screen_;
  Keyboard& keyboard_;
  int top_ = 0;  // index of the item on the window's top line
};

}  // namespace plova::rt
