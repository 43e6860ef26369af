// Finding entries by words, as a search from the shell finds them: every active entry that holds
// all of the words somewhere in its fields (names, title, address, city, state, ZIP, the two
// numbers, the note and the name of its book), in any letter case and with or without accents.
// Numbers are found with or without their punctuation: "555-0101", "(217) 555-0101" and
// "2175550101" all find the home number 217 555 0101.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"

namespace plova {

// Code page 437 text as the search compares it: small letters, accents taken off ("Müller" is
// "muller", "Straße" is "strasse", "Æsir" is "aesir"); every other character as it is.
std::string fold_for_search(std::string_view cp437);

struct WordSearch {
  std::vector<std::string> words;  // code page 437, as typed
  std::string book;                // empty: every book; "!": the entries in no book; else a code
};

// The sixteen fields of an entry in record order, each at its field's width, code page 437.
using FoundEntry = std::vector<std::string>;

// Where a field lies in a record as the table stores it (its flag byte is at 0).
struct FieldPlace {
  size_t offset = 0;
  size_t width = 0;
};

// The entries a search found, in name order (the order of the name index), kept as the records
// the file holds (their text in code page 437), so that a search that finds many keeps little
// more than their bytes.
class FoundEntries {
 public:
  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  FoundEntry operator[](size_t i) const;
  // The record number of entry i in the address file.
  uint32_t recno(size_t i) const { return recnos_[i]; }
  // Field f (0 to 15, in record order) of entry i, at its width.
  std::string_view field(size_t i, size_t f) const {
    return std::string_view(records_[i]).substr(places_[f].offset, places_[f].width);
  }

 private:
  friend std::string find_by_words(App&, const WordSearch&, FoundEntries&);
  std::vector<FieldPlace> places_;    // the sixteen fields, in record order
  std::vector<std::string> records_;  // as stored, the text in code page 437
  std::vector<uint32_t> recnos_;
};

// The active entries of the address file that hold every word of the search. The file is read
// as other programs read it, without its lock, and nothing is written. An error text (the file
// named as the settings name it) or empty.
std::string find_by_words(App& app, const WordSearch& search, FoundEntries& found);

}  // namespace plova
