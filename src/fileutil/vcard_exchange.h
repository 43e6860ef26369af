// Exchange of the address file with vCard files, for the companion program: the export writes
// the active entries (of one book, or all) in name order as cards; the import reads a whole
// file first, so that a file that is no vCard, is cut short or too large changes nothing, then
// appends one entry per card that the entry form would take (a name not yet in that book),
// rebuilds the index and tells what it added, skipped, cut and left out.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "app/app.h"
#include "fileutil/vcard_mapping.h"

namespace plova {

struct VcardExport {
  VcardVersion version = VcardVersion::k40;
  // Empty: every entry; a capital letter: the entries of that book code; "!": those in no book.
  std::string book;
};

// How the address file is opened for an exchange.
enum class Exchange { kExport, kImport };

// Opens the address file with its index for an export or an import, in key order on its first
// entry; an error text (files named as the settings give them) or empty.
std::string open_for_exchange(App& app, Exchange exchange);

// Writes the entries as cards to out; an error text or empty. The address file is closed after.
std::string export_vcards(App& app, const VcardExport& options, std::ostream& out);
// The same into the file at host_path, which is replaced only when every card is written; a pipe
// or device there is written into.
std::string export_vcard_file(App& app, const VcardExport& options, const std::string& host_path);

// What became of one card's values, for the summary.
struct CardNotes {
  std::string card;  // "card 3 (Name)"
  std::vector<std::string> notes;
};

struct VcardImportSummary {
  std::size_t cards = 0;
  std::size_t added = 0;
  std::vector<std::string> duplicates;  // cards whose name the book already holds
  std::vector<std::string> unnamed;     // cards with nothing to file them under
  // Of the cards added: values cut to their field's width, values that lost characters code
  // page 437 lacks, and what no field holds.
  std::vector<CardNotes> cut;
  std::vector<CardNotes> lost;
  std::vector<CardNotes> left_out;
};

// Imports the cards of the file at host_path (named to the user as `shown`); an error text or
// empty. The summary holds what was done, also when writing failed part way.
std::string import_vcards(App& app, const std::string& host_path, const std::string& shown,
                          VcardImportSummary& summary);

// The summary as lines for the user (UTF-8, each ending with a line feed).
std::string summary_text(const VcardImportSummary& summary);

}  // namespace plova
