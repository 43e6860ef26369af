// The entry form on which address records are added and changed. It edits the working copies
// M_..., lets the user confirm, refuses a second entry of the same name in the same book,
// writes all sixteen fields with one record write and keeps NUM_RECS and the header counts.
// The address file is open with its index (name and address maintenance opens it).
#pragma once

#include <cstdint>
#include <string_view>

#include "app/app.h"
#include "base/result.h"

namespace plova {

// Offers blank forms one after another until " Quit Adds " or Esc.
void ADD_REC(App& app);
// Changes the current record; afterwards the file is positioned as the form's leaving step
// says (on the record, or on the next of the selected book when the record left it).
void CHG_REC(App& app);
// The form itself: TYPE "A" adds, "C" changes the current record.
void ADBK_SCRN(App& app, std::string_view TYPE);

// Whether the name of the working copies M_LASTNAME, M_FIRSTNAM and M_MIDINIT is already held in
// the book M_BOOK by a record other than HOLD_REC (0 when adding): the seek lands on the first
// record of that name in the book (equal names in record order), and only that record may be
// the one being changed. After an import that left two equal names in one book, the earlier one
// can still be changed; the later one is refused until its name or book differs. Sets FIND_KEY;
// the open table (with its index) is left filtered on the book, on the record found or at eof.
rt::Result<bool> name_taken_in_book(App& app, uint32_t HOLD_REC);

// Every working copy set to blanks of its field's width.
void blank_working_copies(SharedState& vars);
// The working copies taken from the current record of the open table.
void load_working_copies(App& app);

}  // namespace plova
