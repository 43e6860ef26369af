// A report's printout from the procedure's side: the screen shown while it prints, output
// switched to the printer and back, Esc and a failed printer stopping the run, the printer's
// failure shown when the printout ends, and the run date of the headings.
#pragma once

#include <string>
#include <string_view>

#include "app/app.h"

namespace plova {

// Today's date as the printouts show it: MM/DD/YY.
std::string run_date(App& app);

// What every printing screen says: `title` on row 12 from `title_col` in BANNER and
// " PLEASE WAIT! " at row 13, column 33 in BLINKR; NORMAL after. Nothing is cleared first.
void show_printing_notice(App& app, int title_col, std::string_view title);
// The screen while the listing or the address book prints: row 4 cleared in NORMAL (what the
// dialogue left below it stays), the printing notice, rows 23 and 24 cleared in BMENU and `help`
// at row 24, column 1 in SHOW; then type-ahead is discarded, so that only a key pressed while
// the report prints stops it, and NORMAL set.
void show_printing_screen(App& app, int title_col, std::string_view title, std::string_view help);

// Opens the printer and makes it the output device. False, after the error report naming the
// printer, when it cannot be opened.
bool start_printout(App& app);
// True when the printout is to stop: Esc was pressed, or a write to the printer failed (nothing
// more reaches it then). Polls the keyboard.
bool printout_stopped(App& app);
// Output back to the screen, the printer closed, NORMAL set. When a write to the printer failed,
// shows the error report naming the printer and the system's reason, and returns false.
bool finish_printout(App& app);

}  // namespace plova
