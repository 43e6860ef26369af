// The record selection menu: the user builds, box by box, up to five conditions on fields of the
// address record joined by one AND or OR, and the reports limit their run to the records that
// meet them. The condition is data (FINDER), installed by the report as the table's filter.
#pragma once

#include "app/app.h"
#include "app/shared_state.h"
#include "storage/table.h"

namespace plova {

// Runs the menu below the screen header, the address file open. Appends the clauses made to
// FINDER (which the caller empties first) and leaves in ANS 11 (clauses made), 14 (ended without
// any clause: all records) or 13 (the user gave up; FINDER is to be ignored). The boxes stay on
// the screen. Neither the file nor its position is touched.
void ADSELMNU(App& app);

// The value box: edits M_VAL (a blank text as wide as the value) for the field item in ANS,
// showing M_NUM as the number of the selection. False when the user pressed Esc; otherwise M_VAL
// holds the accepted value without trailing blanks, in capitals unless the item is a note search.
bool GETVAL(App& app);

// Whether the table's current record meets the selection (every record meets an empty one).
bool finder_selects(const Finder& finder, const rt::Table& table);

// After the menu: installs FINDER as the open table's filter when ANS is 11, and takes any filter
// away when ANS is 13 or 14.
void install_finder(App& app);

// What a report does when the user picks SELECT RECORDS: empties FINDER, runs the menu with the
// insert-mode status line on, switches the status line off again mending the header frame under
// it, sets NORMAL and installs the selection (install_finder). ANS holds the menu's result.
void select_records(App& app);

}  // namespace plova
