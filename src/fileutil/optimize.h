// Maintenance of the address file: reindexing rebuilds the index from the table; optimizing
// rewrites the file without its deleted records and in name order, the copy taking the file's
// name in one step so that an address file exists at every moment; recall takes deletions back,
// one record at a time with a question or all at once.
#pragma once

#include "app/app.h"

namespace plova {

void ADREINX(App& app);
void ADOPTMZ(App& app);
void ADRECALL(App& app);

}  // namespace plova
