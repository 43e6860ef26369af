// The Rolodex cards: one-up labels for the cards of a rotary card file, one per entry of a book,
// of the entries without a book or of the whole file, with name, address, both telephone
// numbers, optionally the note and, for the whole file, the entry's book.
#pragma once

#include "app/app.h"

namespace plova {

// Main menu prompt 4: the size, book, notes and screen-list questions, then the card run.
void ADPRTROL(App& app);

}  // namespace plova
