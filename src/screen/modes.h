// screen/ is the text-screen toolkit: the terminal boundary and its ncurses adapter, the
// 80 x 25 screen of cells, colours, the keyboard and its key decoder, reads with pictures,
// light-bar menus, the pick list and the speaker. It stands on base alone.
//
// Run-time switches that the procedures set and the screen, read, menu and table services obey.
#pragma once

namespace plova::rt {

enum class Device { kScreen, kPrinter };

struct Modes {
  bool escape = true;  // Esc may end a read
  bool confirm = false;  // false: a field typed full is left by itself
  bool bell = false;  // ring when a field is typed full
  bool status_line = false;  // insert-mode indicator at row 0, columns 59 to 63 during reads
  bool insert = false;  // insert mode of reads
  bool menu_wrap = true;  // light-bar menus wrap from last to first prompt and back
  int message_row = 24;  // row of menu messages
  bool message_centre = true;  // messages centred on their row
  bool deleted_hidden = true;  // records marked deleted are hidden from movement
  Device device = Device::kScreen;  // where positioned text goes
};

}  // namespace plova::rt
