// The program's frame: start-up, the title and password screens, first setup, and the main
// menu loop until the user confirms leaving.
#pragma once

#include "app/app.h"

namespace plova {

// Runs the whole program; returns when it ends, the screen cleared in NORMAL, cursor shown.
void ADMASMNU(App& app);

// The parts of the main menu loop. main_menu_choice draws the menu and returns the chosen
// prompt, 1 to 9 (Esc counts as 9, " Exit System to DOS "); confirms_quit asks the quit
// question over the menu and returns true when the user answered "Y".
int main_menu_choice(App& app);
bool confirms_quit(App& app);

}  // namespace plova
