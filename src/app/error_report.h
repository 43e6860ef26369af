// The error report: a framed box naming the operation, the file as the user typed it and the
// system's reason; it waits for a key and leaves the screen to the caller's redraw.
#pragma once

#include <string_view>

#include "app/app.h"

namespace plova {

void show_error(App& app, std::string_view operation, std::string_view file,
                std::string_view reason);

}  // namespace plova
