// The auto-dialer: the user chooses a book, picks an entry from a scrolling list, sees its
// record and chooses the home or work number and how to dial it; the modem on the serial port
// of the settings dials, the user picks up the handset and presses the space bar when the party
// answers, the modem leaves the line to the handset and a rest screen stands until the call is
// over. Then the modem hangs up and the number may be dialled again.
#pragma once

#include "app/app.h"

namespace plova {

// Main menu prompt 7. Returns with all tables closed and the port released.
void ADDIALIT(App& app);

}  // namespace plova
