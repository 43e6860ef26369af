// Text exchange of the address file: the export writes the active entries, in name order, as
// fixed-width lines to PLOVAFIL.TXT in a directory the user names; the import appends one entry
// per line of a comma-separated file named in full, then counts the entries and rebuilds the
// index. The import only adds entries; the export replaces an older export only when complete.
#pragma once

#include "app/app.h"

namespace plova {

void ADEXPTXT(App& app);
void ADIMPTXT(App& app);

}  // namespace plova
