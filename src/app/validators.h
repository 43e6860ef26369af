// The shared validators of the forms and reports: each tests one value, shows its own refusal
// message and sounds the refusal signal, and returns whether the value may stand.
#pragma once

#include <string>

#include "app/app.h"

namespace plova {

// "Y" or "N"; otherwise the refusal signal, no message.
bool CHKANS(App& app, const std::string& answer);
// Mode 1 directory required, 2 full file name, 3 directory or blank.
bool CHKPATH(App& app, int mode, const std::string& path);
// Not blank.
bool MUSTBE(App& app, const std::string& value);
// Blank, or the first letter of a book name; "!" too when allow_none.
bool BOOKCHK(App& app, const std::string& code, bool allow_none = false);
// Waits, signalling, until the printer is ready (true) or the user presses Esc (false).
bool CHKPRT(App& app);

// The book codes as the refusals list them: " ," and, book 1 to book 5, the first letter of each
// name that is not blank followed by ",", the last character then dropped (" ,F,W" for books
// FAMILY and WORK, a blank alone when no book is named).
std::string allowed_book_codes(const App& app);
// Whether `code` is the first character of one of the book names.
bool names_a_book(const App& app, char code);

// The refusal signal: two tones of 600 Hz for 3 ticks each.
void refusal_signal(App& app);
// The not-found and end-of-run signal: two tones of 400 Hz for 3 ticks each.
void notice_signal(App& app);

}  // namespace plova
