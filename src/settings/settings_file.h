// The settings file PLOVAFIL.MEM in the current directory: every PER_ setting by name and type.
#pragma once

#include <string>

#include "app/app.h"

namespace plova {

// The host path of the settings file.
std::string settings_file_path(App& app);
bool settings_file_exists(App& app);
// Restores every setting the file holds; the rest keep their values. Returns an error text
// (file name and what is wrong) when the file could not be read whole, else empty.
std::string restore_settings(App& app);
// Writes every PER_ setting atomically (a new file owner-only), under the file's lock on the
// file as it is then: a setting this copy changed since it last read or wrote the file is
// written as it is here, every other one as the file holds it, so that what another copy saved
// meanwhile stays; this copy then takes those settings too. An error text, else empty.
std::string save_settings(App& app);

}  // namespace plova
