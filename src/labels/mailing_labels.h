// Mailing labels and envelopes: the entries of the address file, all of them or those chosen with
// the record selection menu, printed in name order as one-up mailing labels on continuous stock
// (with trial labels, a header label and, when asked for, as many return-address labels) or on
// envelopes fed one at a time.
#pragma once

#include "app/app.h"

namespace plova {

// Main menu prompt 6: the record choice, the screen list and the output choice, then the label
// run or the envelope run.
void ADPRTLBL(App& app);

}  // namespace plova
