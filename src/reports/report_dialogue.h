// Steps that the report dialogues share before anything is printed: the bottom-line menus, the
// notice that there are no records, the choice between all records and a selection, the option
// title in the header, and the question whether to print after the screen list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "screen/menu.h"

namespace plova {

// How far down from row 4 a report clears the screen before its next step: row 4 alone (the
// listing and the address book, whose earlier boxes stay until drawn over) or every row to the
// bottom (the labels and cards).
inline constexpr int kRowFourOnly = 4;
inline constexpr int kToTheBottom = 24;

// A light-bar menu on the bottom line: rows 23 and 24 cleared in BMENU, `lead` at row 24,
// column 1 (none when empty), " or " at row 24, column `or_col` (none when negative), the
// prompts with the highlight on `initial`. Leaves the choice in ANS and NORMAL set; returns the
// chosen prompt's number, 0 on Esc.
int bottom_line_menu(App& app, std::string_view lead, const std::vector<rt::MenuPrompt>& prompts,
                     int or_col, int initial);

// " THERE ARE NO ACTIVE RECORDS ..." and " PROGRAM WILL  NOT  PRINT ..." in BANNER at column 10
// of `row` and the row below; NORMAL is set after.
void show_no_active_records(App& app, int row);

// The record choice: "LIST", then ALL RECORDS, SELECT RECORDS or QUIT PROGRAM (the highlight
// on QUIT PROGRAM). False for QUIT PROGRAM or Esc, and whatever was chosen while there are no
// active records. ALL RECORDS leaves ANS 14; SELECT RECORDS runs the record selection menu and
// leaves its result in ANS, the selection installed as the table's filter when ANS is 11.
bool choose_report_records(App& app);

// The option title at row 1, column 32 in BANNER: "Full File Option" when ANS is 14, else
// "Selected  Option"; twenty double lines at row 3, column 30 mend the header frame under the
// selection menu's title. Returns the list title's first word, "FULL SET " or "SELECTED ".
std::string show_option_title(App& app);

// After the screen list: in BANNER the frame asking for the printer to be at head of form and
// on, then QUIT PROGRAM or PRINT SCREEN LIST (highlighted). True for PRINT SCREEN LIST.
bool print_screen_list_chosen(App& app);

// " SHOW SELECTIONS ON SCREEN " with YES, NO and QUIT PROGRAM (highlight on YES). NO goes on at
// once; YES runs `before_list` when given (a question of its own, such as the labels' notes
// question; false from it quits), shows the screen list over the chosen entries from the first,
// clears rows 4 to `cleared_to_row` in NORMAL and asks print_screen_list_chosen. True when
// printing is to follow, the file then on the first chosen entry; false for QUIT PROGRAM, Esc,
// or QUIT PROGRAM after the list.
bool offer_screen_list(App& app, int cleared_to_row, bool (*before_list)(App&) = nullptr);

}  // namespace plova
