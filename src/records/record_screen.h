// Steps that the record screens share: reading a form with the cursor shown and Esc allowed,
// the insert-mode status line and the header frame it covers, the cleared work area and menu
// rows, the header's record counts, the find filter, and reporting a failed table operation.
#pragma once

#include <cstddef>
#include <string_view>

#include "app/app.h"
#include "base/result.h"

namespace plova {

// Reads the pending fields with the cursor shown and Esc allowed, both switched off after,
// and leaves NORMAL set; true when the read ended with Esc. The cursor starts in field
// `first` (0 is the first placed).
bool read_form(App& app, std::size_t first = 0);

// The insert-mode status line on row 0, on while a record form or the find screen runs.
void status_line_on(App& app);
// Switches it off and restores the header frame under it; leaves the NORMAL scheme set.
void status_line_off_restoring_frame(App& app);

// Clears rows top to bottom in NORMAL.
void clear_rows(App& app, int top, int bottom);
// Clears rows 23 and 24 in BMENU and leaves BMENU set for the menu that follows.
void clear_menu_rows(App& app);

// Rewrites the header's counts in BANNER: the active records on row 1, and with `with_total`
// the records of the open table, deleted ones included, on row 2. Leaves NORMAL set.
void redraw_counts(App& app, bool with_total);

// While a book is selected only its records (blank codes for "!") are visible. The condition
// reads BOOKER each time a record is tested, so it follows later changes of the selection.
void set_find_filter(App& app);
// True when BOOKER names a selection (a letter, or "!").
bool book_selected(const App& app);

// Shows a failed table operation on the address file; false when `status` is a failure.
bool table_ok(App& app, const rt::Status& status, std::string_view operation);

}  // namespace plova
