// Waiting for the modem: CHK_COMMO collects the modem's numeric result code from the port COMMO
// while it watches the clock and the keyboard, and leaves the outcome in GETTER. Outside dial
// mode a key or the end of the time gives the block character (219), a line error code 255; in
// dial mode (FROM_DIAL) a line error gives "B", the space bar "A" (the party answered) and any
// other key "H" (the call abandoned, the modem told so). Result codes: "0" OK, "1" CONNECT,
// "3" NO CARRIER, "4" ERROR; every other character the modem sends is passed over.
#pragma once

#include "app/app.h"

namespace plova {

inline constexpr char kNoOutcome = '\xDB';  // the block character: time out, or a key

// Waits up to DELAY seconds, measured on the monotonic clock, so that a wait over midnight or
// across a change of the clock lasts just as long.
void CHK_COMMO(App& app, double DELAY);

// Discards what the port received and not yet read, then sends `command`; what SENDIT gives.
// For the commands whose answer is awaited next, so that an answer to an earlier command still
// waiting in the port is not taken for it.
int send_awaited(App& app, const char* command);

// Discards waiting keys and leaves 0 as the last key.
void flush_keyboard(App& app);

}  // namespace plova
