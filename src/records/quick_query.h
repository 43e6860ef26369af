// The quick name query: maintenance without changes. The user finds a name, optionally within
// a book, and steps through the entries one at a time, with or without their notes.
#pragma once

#include "app/app.h"

namespace plova {

// Main menu prompt 5. Leaves with all tables closed.
void ADNAMQRY(App& app);

}  // namespace plova
