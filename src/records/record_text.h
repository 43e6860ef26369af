// Texts the record screens build from an address record and the settings: blank tests and
// trimming of fixed-width fields, the name key in index form, telephone numbers split for
// display, book names by code, and the header's record-count items.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/shared_state.h"

namespace plova {

// True when the text is empty or holds blanks only.
bool is_blank(std::string_view text);
// The text without trailing blanks.
std::string trim_right(std::string_view text);
// Capitals for a-z, every other byte unchanged (as the index key does it).
std::string upper_text(std::string_view text);
// The text cut or blank-padded to exactly `width` characters.
std::string padded(std::string_view text, std::size_t width);

// The index key of a name: last name (22), first name (14) and initial (1), in capitals.
std::string name_key(std::string_view last, std::string_view first, std::string_view initial);

// A seven-character telephone number as shown: its first 3 characters, "-", its last 4.
std::string split_phone(std::string_view number);

// A telephone number as the lists show it from its label's column: the label ("Hm (" or
// "Wk ("), the area code, ")", a blank and the split number.
std::string phone_text(std::string_view label, std::string_view area, std::string_view number);
// The first name without trailing blanks followed by a blank, or by a blank, the initial and
// "." when there is an initial.
std::string first_name_and_initial(std::string_view first, std::string_view initial);
// "TITLE: ", the title without trailing blanks, "  BOOK: " and the book code.
std::string title_and_book(std::string_view title, std::string_view book);
// The city without trailing blanks, a blank, the state, a blank and the ZIP code, then "-" and
// the extension unless the extension is four blanks.
std::string city_state_zip(std::string_view city, std::string_view state, std::string_view zip,
                           std::string_view zip2);

// The trimmed name of the first book whose first character is `code`; none when no book
// name begins with it (a blank code never names a book).
std::optional<std::string> book_name(const SharedState& vars, char code);
// How a record's book is named to the user: "NON CODED" for a blank code, else the book's name;
// a code that no current book name begins with (a book renamed or cleared, or an imported
// record) is named by the code itself.
std::string book_entry_name(const SharedState& vars, char code);

}  // namespace plova
