// An address record as a vCard and a vCard as an address record. N holds the last name, first
// name, initial and title; ADR;TYPE=home the two address lines (the second as the street's
// second line), city, state and ZIP-ZIP2; TEL;TYPE=home and TEL;TYPE=work the two telephone
// numbers; NOTE the note; CATEGORIES the name of the record's book; FN is written from the name.
// On the way in, values are converted to code page 437 and cut to their fields' widths, and
// everything a record cannot hold is listed, so that the user can be told.
#pragma once

#include <string>
#include <vector>

#include "app/shared_state.h"
#include "base/text_encoding.h"
#include "exchange/vcard.h"

namespace plova {

enum class VcardVersion { k30, k40 };

// The sixteen fields of an address record in record order, code page 437 as stored.
using RecordFields = std::vector<std::string>;

// One card for the record, its lines folded and ended with CR LF, in UTF-8. The book's name is
// the current name of the book whose first letter the record's code is.
std::string card_of_record(const SharedState& vars, const RecordFields& fields,
                           VcardVersion version);

// A card on its way into the address file. The texts are UTF-8, for the user to read.
struct CardRecord {
  RecordFields fields;            // each at its field's width
  bool named = false;             // false: the card has no family name, ORG or FN to file it under
  std::string name;               // how the card is named to the user
  std::vector<std::string> cut;   // values cut to their field's width
  std::vector<std::string> lost;  // values that lost characters code page 437 lacks
  std::vector<std::string> left_out;  // what of the card no field holds
};

// The record a card gives. A card without a family name takes its ORG, or else its FN, as the
// last name; a home or work number that is not 7 or 10 digits (after punctuation and a leading
// country code 1 are taken away) is kept in the note. The book code is the first letter of the
// first book name that a category matches, letters in any case.
CardRecord record_of_card(const SharedState& vars, const rt::Vcard& card,
                          rt::Cp437Converter& to_cp437);

// Code page 437 text as UTF-8 (a NUL as a blank).
std::string cp437_as_utf8(std::string_view text);

}  // namespace plova
