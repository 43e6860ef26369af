// The book menu of the printouts: the five named books, the entries without a book code, the
// whole file or quit, chosen from a framed light-bar menu with a help frame beside it. The
// choice becomes the address file's filter.
#pragma once

#include <string>
#include <string_view>

#include "app/app.h"

namespace plova {

inline constexpr int kNonCodedChoice = 6;
inline constexpr int kCompleteChoice = 7;

// What a printout says in its menu: the start of a named book's message (the trimmed name and
// " SELECTIONS " follow, and "NON CODED SELECTIONS " for item 6), the prompt of item 7 and its
// message, and the message of a book without a name. The box that says a choice has no entries
// has its frame from column `no_records_left` and its texts one column in, in BANNER like the
// frame or else in NORMAL. The dialer's menu is the same screen with texts and a box of its own.
// Before each showing rows 4 to `cleared_to_row` are cleared in NORMAL.
struct BookMenuTexts {
  std::string_view book_message_start;
  std::string_view complete_prompt;
  std::string_view complete_message;
  std::string_view unnamed_message = " WILL NOT PRINT (no book name entered) ";
  int no_records_left = 22;
  bool no_records_in_banner = false;
  int cleared_to_row = 24;
};

// Shows the book menu until a book with entries is chosen (an unnamed book, or one without
// entries, shows it again), installs the choice as the filter, replacing any earlier one, and
// leaves the file on the first chosen entry. Returns the item, 1 to 7, or 0 when the user
// quits (item 8 or Esc). Leaves NORMAL set.
int choose_book(App& app, const BookMenuTexts& texts);

// The name of a choice: the book's name without trailing blanks (1 to 5), "NON CODED" (6) or
// "COMPLETE" (7).
std::string book_choice_name(const SharedState& vars, int choice);

}  // namespace plova
