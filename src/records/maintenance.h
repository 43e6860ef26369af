// Name and address maintenance: the one place where entries are added, found, browsed, changed
// and deleted. The find screen and the record display are shared with the quick query, recall
// and the dialer: the find screen selects a book (BOOKER, kept as the find filter) and positions
// the file by name; the display shows the current record with its book and the book's count.
#pragma once

#include "app/app.h"

namespace plova {

// Main menu prompt 1: the add / find menu and the browse over found records.
void ADUPDT(App& app);
// The find screen. On return the file is on the found record with the find filter set (or
// removed for no book), or the last key is Esc when the user gave up. `show_program` only
// changes the last word of the help line.
void ADCHKYSC(App& app, bool show_program = false);
// Shows the current record; with `count_book` the selected book's records are counted (when
// RECOUNT asks for it) and the count stands in the status line.
void ADSHWSCR(App& app, bool count_book = true);

// One record forward or back within the visible records, wrapping at both ends; false after
// an error report.
bool next_record_wrapping(App& app);
bool previous_record_wrapping(App& app);

}  // namespace plova
