// Steps the printouts' dialogues share before they print: the notice that there is nothing to
// print, and the offer to look at the chosen entries in the screen list first, with the
// print-or-quit choice after it.
#pragma once

#include "app/app.h"

namespace plova {

enum class ScreenListAnswer { kShow = 1, kSkip = 2, kQuit = 3 };

// Clears the work area and asks " SHOW SELECTIONS ON SCREEN " on row 24 (Esc counts as quit);
// leaves NORMAL set.
ScreenListAnswer ask_screen_list(App& app);

// After the screen list: the head-of-form reminder and QUIT PROGRAM or PRINT SCREEN LIST on
// row 24; true when the user chose to print. Leaves NORMAL set.
bool print_after_screen_list(App& app);

// The question, then on YES the screen list over the chosen entries from the first and the
// print-or-quit choice. True when printing is to follow; the file is then on the first chosen
// record.
bool offer_screen_list(App& app);

}  // namespace plova
