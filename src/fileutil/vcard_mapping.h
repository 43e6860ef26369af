// An address record as a vCard and a vCard as an address record. N holds the last name, first
// name, initial and title; ADR the two address lines (in 3.0 the second as the extended address,
// in 4.0 as the street's second line), city, state and ZIP-ZIP2; TEL;TYPE=home and TEL;TYPE=work
// the two telephone numbers; NOTE the note; CATEGORIES the name of the record's book; FN is
// written from the name; UID, REV and whether the entry is a company come from the UID store.
// A company's card has an empty N, the name as FN and ORG, its address as TYPE=work, its home
// number untyped, and KIND:org (4.0) or X-ABShowAs:COMPANY (3.0).
// On the way in, values are converted to code page 437 and cut to their fields' widths, numbers
// that no field takes are kept whole in the note where there is room, and everything a record
// cannot hold is listed, so that the user can be told.
#pragma once

#include <string>
#include <vector>

#include "app/address_file.h"
#include "app/shared_state.h"
#include "base/text_encoding.h"
#include "exchange/vcard.h"

namespace plova {

enum class VcardVersion { k30, k40 };

// The PRODID every card written here carries: it tells the cards of a directory written by
// `plova-vcard export --split` from those others put there.
inline constexpr const char* kVcardProdid = "-//PLOVA//plova-vcard//EN";

// What the UID store knows of the entry a card is made for.
struct CardIdentity {
  std::string uid;       // UTF-8; empty: the card has no UID
  std::string rev;       // "YYYYMMDDTHHMMSSZ"; empty: not known, no REV written
  bool company = false;  // the entry came from a company's card
};

// Whether the record is written as a company's card: it has no first name, initial or title,
// and either came from a company's card or stands in a book whose name says it holds
// businesses (a name holding BUSINESS, COMPAN, FIRM, ORGANI, VENDOR or SUPPLIER, letters in
// any case).
bool is_company_record(const SharedState& vars, const RecordFields& fields, bool from_company);

// One card for the record, its lines folded and ended with CR LF, in UTF-8. The book's name is
// the current name of the book whose first letter the record's code is.
std::string card_of_record(const SharedState& vars, const RecordFields& fields,
                           VcardVersion version, const CardIdentity& identity = {});

// A card on its way into the address file. The texts are UTF-8, for the user to read.
struct CardRecord {
  RecordFields fields;            // each at its field's width
  bool named = false;             // false: the card has no family name, ORG or FN to file it under
  std::string name;               // how the card is named to the user
  std::string uid;                // the card's UID as it gives it, empty when it has none
  std::string rev;                // its REV in the UID store's form, empty when it has none
  bool company = false;           // a company's card (ORG as the name, or KIND:org and the like)
  std::vector<std::string> cut;   // values cut to their field's width
  std::vector<std::string> lost;  // values that lost characters code page 437 lacks
  std::vector<std::string> in_note;   // numbers no field takes, kept whole in the note
  std::vector<std::string> left_out;  // what of the card no field holds, one item each
};

// The record a card gives. A card without a family name takes its ORG, or else its FN, as the
// last name. Numbers: a home number fills the home fields, a work number the work fields, and a
// number of another type (cell, main, untyped) the home fields while they are empty; a number
// that is not 7 or 10 digits of this country (after punctuation and a country code +1 are
// taken away), one from abroad, a fax or pager, and any for which its fields are taken go into
// the note with their type ("Mobile +45 33 12 34 56"). The note takes such numbers first, then
// the card's NOTE text, each whole or not at all (a NOTE text alone is cut to the field's width).
// The address is the home one, else the card's first of any type (a company's work address,
// the untyped one vobject writes). The book code
// is the first letter of the first book name that a category matches, letters in any case.
CardRecord record_of_card(const SharedState& vars, const rt::Vcard& card,
                          rt::Cp437Converter& to_cp437);

// Code page 437 text as UTF-8 (a NUL as a blank).
std::string cp437_as_utf8(std::string_view text);

}  // namespace plova
