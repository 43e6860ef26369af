// Envelopes: the chosen entries printed one envelope each, in name order, on envelopes fed one
// at a time. Each carries the owner's return address at its top left and the entry's address at
// a column and row worked out from the envelope's size: a business or personal envelope, or any
// size the user types within 5 x 2.5 and 9.5 x 11 inches.
#pragma once

#include <string>

#include "app/app.h"
#include "labels/printout.h"

namespace plova {

// The envelope run of the mailing-label dialogue: the address file is open with the selection
// installed, on the first chosen record, and the printer was found ready. PRT, the set-up
// string, goes in front of the first envelope. Output is on the screen afterwards; the caller
// finishes the printout.
void envelope_run(App& app, Printout& printout, const std::string& PRT);

}  // namespace plova
