// The dialer's only access to the modem: set a serial port up, send it a text, read one
// character from it, each reduced to the small integer the PC's serial service gave. They are
// _SETIT, _SENDIT and _READONE without the leading underscore, which C++ reserves before a
// capital letter. Ports are numbered 0 (COM1) to 3 (COM4).
#pragma once

#include <string_view>

#include "app/app.h"

namespace plova {

// Mode 1 sets the port up at `speed` bit/s (300, 1200 or 2400); any other mode (the dialer uses
// 2) puts it into the disconnect configuration: the line is dropped and the port released.
// 1 when done, 0 when the port could not be set (missing, not a terminal, held by another
// program, or a speed other than those three).
int SETIT(App& app, int port, int mode, int speed = 0);
// Sends the bytes of `text` one by one and then a byte 0, so n characters make n + 1 bytes.
// 1 when every byte went out; 0 at the first that could not, after which nothing more is sent.
int SENDIT(App& app, int port, std::string_view text);
// One character from the port: 0 when nothing arrived within the receive time-out, 255 for a
// line error, otherwise the character's code (so a received 0 or 255 reads as those too).
int READONE(App& app, int port);

}  // namespace plova
