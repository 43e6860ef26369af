// The screen header every function opens with: the continue question, the test that the address
// file and its index exist, opening the address file, and the framed title block with the counts.
#pragma once

#include <string_view>

#include "shell/app.h"

namespace plova {

// Draws the header for `title`. The caller sets vars.ANS to "Y" first; afterwards, when ANS is
// "N" or the last key is Esc, the caller closes all tables and returns to its menu.
void ADFSTSCR(App& app, std::string_view title, bool test_files = true);

// Switches the insert-mode status line off and mends the header frame where it stood (five
// double lines at row 0, column 59, in BANNER); the current scheme is kept.
void status_line_off(App& app);

}  // namespace plova
