// Exchange of the address file with vCard files, for the companion program: the export writes
// the active entries (of one book, or all) in name order as cards, each with the UID the UID
// store keeps for its entry, into one file or a directory of one file a card; the import reads a
// whole file first, so that a file that is no vCard, is cut short or too large changes nothing,
// then appends one entry per card that the entry form would take (a name not yet in that book),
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

// What an export into a directory of one card per file did.
struct VcardSplitSummary {
  std::size_t cards = 0;
  std::size_t written = 0;    // files new or replaced
  std::size_t unchanged = 0;  // files that already held their card
  std::size_t removed = 0;    // cards this program wrote there of entries it no longer holds
};

// Writes each card into the directory at dir (a host path; made where it does not exist) as a
// file of its own named by its UID (vdir_file_name), replacing only the files whose card
// changed, and takes away the files of cards written here before (they carry kVcardProdid) for
// entries the export no longer holds; files of others stay. An error text or empty.
std::string export_vcard_split(App& app, const VcardExport& options, const std::string& dir,
                               VcardSplitSummary& summary);
// "12 cards in DIR: 2 written, 10 unchanged, 0 removed." and a line feed.
std::string split_summary_text(const VcardSplitSummary& summary, const std::string& dir);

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
  std::vector<CardNotes> in_note;  // numbers no field takes, kept whole in the note
  std::vector<CardNotes> left_out;
  std::vector<CardNotes> new_uids;  // UIDs another entry has (or too long): the entry has its own
};

// Imports the cards of the file at host_path (named to the user as `shown`); an error text or
// empty. The summary holds what was done, also when writing failed part way.
std::string import_vcards(App& app, const std::string& host_path, const std::string& shown,
                          VcardImportSummary& summary);

// The summary as lines for the user (UTF-8, each ending with a line feed).
std::string summary_text(const VcardImportSummary& summary);

}  // namespace plova
