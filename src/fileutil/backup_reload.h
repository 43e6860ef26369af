// Backup and reload of the address file: the backup copies the active entries, in name order,
// into PLOVAFIL.HLD in a directory the user names; the reload replaces the address file with the
// entries of such a backup and builds a new index. A file is replaced only by a complete copy.
#pragma once

#include "app/app.h"

namespace plova {

void ADBKUP(App& app);
void ADLOAD(App& app);

}  // namespace plova
