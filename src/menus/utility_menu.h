// The utility menu: the second-level menu of the file utilities and the settings (backup and
// reload, personalize, export and import, reindex, optimize, colours, recall). It returns to the
// main menu when the user goes back or presses Esc.
#pragma once

#include "app/app.h"

namespace plova {

void ADUTLMNU(App& app);

}  // namespace plova
