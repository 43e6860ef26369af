// The notes question of the query and the printouts: on row 24, whether the entries are shown
// or printed with their notes, or whether the user quits instead.
#pragma once

#include <string_view>

#include "app/app.h"

namespace plova {

// Asks `question` (" SHOW NOTES ON OUTPUT " unless given) on row 24 with YES, NO and
// `quit_prompt` (the callers differ in its closing blank), the choice left in ANS, and sets
// PNOTES to "Y" or "N". Returns false when the user quits (the quit prompt or Esc); leaves
// NORMAL set.
bool ask_notes(App& app, std::string_view quit_prompt,
               std::string_view question = " SHOW NOTES ON OUTPUT ");

}  // namespace plova
