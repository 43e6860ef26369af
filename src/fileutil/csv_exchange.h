// Exchange of the address file with spreadsheets, for the companion program plova-csv: the
// export writes the active entries (of one book, or all) in name order as RFC 4180 CSV in
// UTF-8 under a heading of the field names; the import reads a delimited file as the menu's
// import does (headings mapped, separators and character sets told), checks each entry first as
// the entry form would (a name not yet in its book), so that a file that cannot be read changes
// nothing, then appends the entries taken, rebuilds the index and tells what it added, skipped,
// cut, lost and left out.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "app/app.h"
#include "fileutil/text_import.h"

namespace plova {

// Writes the entries as CSV to out; an error text or empty. Empty book: every entry; a capital
// letter: that book's; "!": those in no book. The address file is closed after.
std::string export_csv(App& app, const std::string& book, std::ostream& out);
// The same into the file at host_path, which is replaced only when every entry is written; a
// pipe or device there is written into.
std::string export_csv_file(App& app, const std::string& book, const std::string& host_path);

struct CsvImportOptions {
  bool dry_run = false;  // tell the mapping and the first entries, write nothing
  std::vector<ColumnChoice> choices;
};

struct CsvImportSummary {
  std::string format;  // the format recognised, "" for a file without a heading
  rt::TextEncoding encoding = rt::TextEncoding::kCp437;
  char separator = ',';
  std::vector<std::string> columns;  // each column and what it goes to (a heading's file)
  std::vector<std::string> first;    // the first entries, for a dry run
  std::size_t entries = 0;           // entries read
  std::size_t added = 0;             // added (or, in a dry run, that would be)
  std::size_t not_added_from = 0;    // after a failure: the line the entries not added begin on
  std::vector<std::string> duplicates;
  std::vector<std::string> unnamed;
  std::vector<std::string> cut;
  std::vector<std::string> lost;
  std::vector<std::string> left_out;  // headings of columns no field holds
  bool dry_run = false;
};

// Imports the file at host_path (named to the user as `shown`); an error text or empty. The
// summary holds what was done, also when writing failed part way.
std::string import_csv(App& app, const std::string& host_path, const std::string& shown,
                       const CsvImportOptions& options, CsvImportSummary& summary);

// The summary as lines for the user (UTF-8, each ending with a line feed), every list cut to
// its first few items and a count of the rest.
std::string summary_text(const CsvImportSummary& summary);

}  // namespace plova
