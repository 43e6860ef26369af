// The dialer's scrolling pick list: a framed window over the records of the open address file,
// in the order and with the visibility the caller has set, and a bar the user moves through
// them. The table moves with the bar and only the records shown and their neighbours are read,
// so a list of any length scrolls alike. The bar line (HL_LINE), the direction mark (WHICH_WAY)
// and the key that ended the list (KEYER) are kept in the shared state between calls.
#pragma once

#include <functional>
#include <string>

#include "app/app.h"

namespace plova {

// The window's rows NORTH to SOUTH and columns EAST to WEST, inclusive, with the frame one
// position outside it, and the line text of the current record (no wider than the window).
struct ScrollWindow {
  int NORTH = 0;
  int EAST = 0;
  int SOUTH = 0;
  int WEST = 0;
  std::function<std::string()> DISP_LINE;

  int LONG() const { return SOUTH - NORTH + 1; }
  int row_of(int line) const { return NORTH + line - 1; }
};

// Lets the user move the bar until a key other than the arrows, Page Up and Down, Home and End;
// that key is left in KEYER and the record under the bar is the current record. With REDRAW
// the window is drawn afresh with the current record on its first line; without it the list
// goes on as the last call left it. The table must stand on a visible record. A table error is
// reported and ends the list as Esc would.
void SCROLL_IT(App& app, int NORTH, int EAST, int SOUTH, int WEST,
               const std::function<std::string()>& DISP_LINE, bool REDRAW);

// Draws the frame, clears the window and fills it from the current record down, then puts the
// bar on line 1 (the current record). False after a table error was reported.
bool INIT_SCRN(App& app, const ScrollWindow& window);
// Draws the current record at window line `line`: with `on` highlighted in BANNER with the
// direction mark on both frame sides (18 either way, 24 last record, 25 first record), else
// plain in NORMAL with the plain frame sides.
void SPOTLITE(App& app, const ScrollWindow& window, int line, bool on, int mark);
// Blanks the window's bottom line and mends the frame sides beside it.
void CLEAR_IT(App& app, const ScrollWindow& window);

}  // namespace plova
