// The record listing: all records, or those of a record selection, printed in name order as a
// list of eleven entries a page on continuous forms, after an optional look at them on the
// screen list.
#pragma once

#include "app/app.h"

namespace plova {

// Main menu prompt 2. Every way out closes all tables and returns to the main menu.
void ADPRLIST(App& app);

}  // namespace plova
