// The address book print menu: the requirements explained, then print size, notes and book
// chosen, the book's entries offered in the screen list and the printer checked before the
// address book prints.
#pragma once

#include "app/app.h"

namespace plova {

// Main menu prompt 3. Every way out closes all tables and returns to the main menu.
void ADPRBOOK(App& app);

}  // namespace plova
