// Colour selection: keep, take the defaults, or edit the six colour schemes on a sample screen.
#pragma once

#include "shell/app.h"

namespace plova {

void ADSELCOL(App& app);

// Sets the six current schemes from the colour settings when colour is on, else monochrome.
void choose_color_schemes(App& app);

}  // namespace plova
