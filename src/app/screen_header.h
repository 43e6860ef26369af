// The screen header every function opens with: the continue question, the test that the address
// file and its index exist, opening the address file, and the framed title block with the counts.
#pragma once

#include <string>
#include <string_view>

#include "app/app.h"

namespace plova {

// Draws the header for `title`. The caller sets vars.ANS to "Y" first; afterwards, when ANS is
// "N" or the last key is Esc, the caller closes all tables and returns to its menu.
void ADFSTSCR(App& app, std::string_view title, bool test_files = true);

// A header count through "@Z 99,999" followed by its fixed text; all blank when the count is 0.
std::string count_item(double count, std::string_view text);
// Writes the active count at row 1, column 58 and the total count at row 2, column 58, in the
// current scheme, as the header shows them.
void show_active_count(App& app, double count);
void show_total_count(App& app, double count);

// Switches the insert-mode status line off and mends the header frame where it stood (five
// double lines at row 0, column 59, in BANNER); the current scheme is kept.
void status_line_off(App& app);

}  // namespace plova
