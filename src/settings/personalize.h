// Personal settings: the three personalize screens, their validators, the save step and the
// address-file step that creates a missing address file.
#pragma once

#include <string>

#include "shell/app.h"

namespace plova {

// Runs in the mode vars.WAY_ACCESS names ("R" regular, "S" first setup, "D" address file only).
// An abort leaves Esc (27) as the last key.
void ADPERS(App& app);

bool CHKCOM(App& app, double port);
bool CHKDIAL(App& app, const std::string& dial_type);
bool CHKBAUD(App& app, double baud);

}  // namespace plova
