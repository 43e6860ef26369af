// The program's frame: start-up, the title and password screens, first setup, and the main
// menu loop until the user confirms leaving.
#pragma once

#include "shell/app.h"

namespace plova {

// Runs the whole program; returns when it ends, the screen cleared in NORMAL, cursor shown.
void ADMASMNU(App& app);

}  // namespace plova
