// network/ speaks to servers: HTTP through libcurl with certificate checks on, WebDAV's XML
// through libxml2, and the CardDAV protocol of address book servers on top of them. It stands on
// base alone and never reaches a screen, a printer or a table.
//
// A password from a command the user names (such as "pass show carddav"), so that it never
// stands in a file or on a command line in the clear: the command runs through /bin/sh with the
// terminal as its standard input and error (a pass phrase prompt still reaches the user), and the
// first line it writes is the password. Nothing of what it writes is ever shown.
#pragma once

#include <string>

#include "base/result.h"

namespace plova::rt {

// The first line the command writes on its standard output, without its line end. A command
// that cannot start, ends with a status other than 0 or writes nothing is an error that names
// the command, never its output.
Result<std::string> run_password_command(const std::string& command);

}  // namespace plova::rt
