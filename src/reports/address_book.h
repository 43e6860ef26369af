// The printed address book: a booklet of five-entry pages on continuous forms. Each half of an
// 81-line sheet carries a spread of two pages beside a fold; the pages are imposed so that left
// pages run forward from the first entry and right pages backward from the last, and the run
// ends with a cover on a half-sheet of its own.
#pragma once

#include <string>

#include "app/app.h"

namespace plova {

// What the print menu chose for a run.
struct BookPrintOptions {
  // 1 to 5 a named book, 6 the entries without a book code, 7 the complete book.
  int CHOICE = 7;
  // Sent before the first line (print size and book line spacing) and at the end (regular
  // print and 6 lines per inch).
  std::string SETTER;
  std::string RESETTER;
};

// Prints the entries that the open address file's filter lets through (at least one) as the
// address book, with the notes when PNOTES is "Y", while the printing screen stands; Esc stops
// it. The printer is reset at the top of a fresh sheet at the end; a failed printer write ends
// with the error report instead of the end signal. Closes all tables.
void print_address_book(App& app, const BookPrintOptions& options);

}  // namespace plova
