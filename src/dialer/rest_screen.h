// The rest screen shown while the user talks on the handset: a small framed notice with the
// date and time the call began, and below it the current date and time, ticking each second;
// every 29 seconds the frame moves down six rows (rows 0, 6, 12, 18, then 0 again) so that
// nothing stands still on the screen for long. Any key ends it.
#pragma once

#include "app/app.h"

namespace plova {

void show_rest_screen(App& app);

}  // namespace plova
