// What a killed run of the program leaves behind: its temporary files in the data directory and
// in the current directory. They are removed at start-up while the address file's lock is held,
// and only those no running copy holds locked (one that is writing them).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"

namespace plova {

// Whether `name` has one of the forms of the temporary files the program makes in the data
// directory (with base name ADDRBOOK) or in the current directory.
bool is_data_directory_leftover(std::string_view name, std::string_view ADDRBOOK);
bool is_current_directory_leftover(std::string_view name, std::string_view ADDRBOOK);

// Removes the leftovers of earlier runs; returns the host paths removed.
std::vector<std::string> remove_leftovers(App& app);

}  // namespace plova
