// The screens that the mailing labels, envelopes and Rolodex cards share: the size choice, the
// notices that wait for the stock to be loaded, and the one-letter answers.
#pragma once

#include <string>
#include <string_view>

#include "app/app.h"
#include "screen/reads.h"

namespace plova {

// "PICK LABEL SIZE": 1 standard, 2 enlarged, 0 to quit.
int choose_label_size(App& app);

// Clears rows 4 to 24 in NORMAL and shows two lines in the notice frame from row 10, column 19
// to row 15, column 60, with "PRESS ANY KEY TO CONTINUE." below them; then waits for any key,
// Esc included.
void wait_for_loading(App& app, std::string_view first, std::string_view second);
// The loading notice of label and card stock.
void wait_for_labels_loaded(App& app);

// Reads a one-character answer into ANS at row, col, in capitals, with the cursor shown and Esc
// ending the read; NORMAL after. True when the read ended with Esc.
bool read_letter(App& app, int row, int col, rt::Validation valid = {});

}  // namespace plova
