// The entry form on which address records are added and changed. It edits the working copies
// M_..., lets the user confirm, refuses a second entry of the same name in the same book,
// writes all sixteen fields with one record write and keeps NUM_RECS and the header counts.
// The address file is open with its index (name and address maintenance opens it).
#pragma once

#include <string_view>

#include "app/app.h"

namespace plova {

// Offers blank forms one after another until " Quit Adds " or Esc.
void ADD_REC(App& app);
// Changes the current record; afterwards the file is positioned as the form's leaving step
// says (on the record, or on the next of the selected book when the record left it).
void CHG_REC(App& app);
// The form itself: TYPE "A" adds, "C" changes the current record.
void ADBK_SCRN(App& app, std::string_view TYPE);

// Every working copy set to blanks of its field's width.
void blank_working_copies(SharedState& vars);
// The working copies taken from the current record of the open table.
void load_working_copies(App& app);

}  // namespace plova
