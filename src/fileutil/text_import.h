// Reading a delimited text file into address records, for the menu's import and plova-csv.
// Without a heading the values fill the sixteen fields in record order, exactly by the import
// rules. A first line that is a heading maps each column to what its heading names, in any
// order: our own field names (values as read), the headings of the contact exports people have
// (Google Contacts in both its forms, Outlook, Evolution, abook) and the plain names a person
// types; a combined name is split, a telephone number with its area code fills both fields, an
// address is taken from the home columns before the work ones, a group or category names the
// book. Columns whose headings name nothing we hold are left out and counted.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/shared_state.h"
#include "base/host_files.h"
#include "base/result.h"
#include "exchange/text_transfer.h"

namespace plova {

// What a column of a file with a heading is used for.
enum class ColumnUse : unsigned char {
  kLeftOut,
  kField,  // the value as read, into `field` (our own field names)
  kLast,
  kFirst,
  kMiddle,  // its first letter is the initial
  kTitle,
  kFullName,  // "Last, First M." or "First M. Last"
  kCompany,   // the last name of an entry without a person's name
  kStreet,    // its lines are the two address lines
  kStreet2,
  kStreet3,
  kCity,
  kState,
  kZip,  // "62701" or "62701-1234"
  kPoBox,
  kExtended,
  kCountry,
  kHomePhone,
  kWorkPhone,
  kMobilePhone,
  kOtherPhone,
  kPhoneLabel,  // Google's "Phone 1 - Label": what the value of its group is
  kPhoneValue,
  kAddressLabel,  // Google's "Address 1 - Label"
  kNote,
  kBookName,  // a group or category: the book of that name (or letter)
};

struct Column {
  std::string heading;  // as the file has it (code page 437)
  ColumnUse use = ColumnUse::kLeftOut;
  std::size_t field = 0;  // kField: the field's number in record order
  int group = 0;          // the address or telephone group the column belongs to
};

// How the columns of a file map to the address record.
struct ImportLayout {
  bool heading = false;  // false: positional, by the import rules
  std::string format;    // the format recognised: "Google Contacts", "our field names", ...
  std::vector<Column> columns;
  // Headings of the columns left out.
  std::vector<std::string> left_out() const;
};

// A --map of plova-csv: the column whose heading is `heading` (letter case and blanks aside)
// goes to `target`: one of the sixteen field names (the value as read), NAME, COMPANY, HOME,
// WORK, MOBILE (telephone numbers with their area codes), BOOKNAME, or "-" to leave it out.
struct ColumnChoice {
  std::string heading;
  std::string target;
};
// The target's use, or false for a name that is none.
bool column_use_of(std::string_view target, Column& column);

// The layout a first line stands for: a heading (its values mostly heading words of a known
// format or names a person types, or each a field name, or a heading a choice names), or
// positional. Choices apply to the columns they name.
ImportLayout layout_of_first_line(const std::vector<rt::DelimitedValue>& first,
                                  const std::vector<ColumnChoice>& choices);

// One entry read from the file.
struct ImportedEntry {
  std::vector<std::string> fields;  // the sixteen fields, each at its width
  bool named = true;                // false: nothing to file it under (a heading's file only)
  std::size_t line = 0;             // the line it began on
  std::vector<std::string> cut;     // values cut to their field's width (UTF-8 notes)
  std::vector<std::string> lost;    // values that lost characters code page 437 lacks
};

// Reads the entries of a delimited file in the encoding given, from its first line.
class TextImport {
 public:
  TextImport(std::istream& in, rt::TextEncoding encoding, const SharedState& vars,
             std::vector<ColumnChoice> choices = {});

  // The next entry; false at the end of the data or on a read error (error()).
  bool next(ImportedEntry& entry);
  // The layout, known after the first call of next().
  const ImportLayout& layout() const { return layout_; }
  char separator() { return reader_.separator(); }
  rt::TextEncoding encoding() const { return reader_.encoding(); }
  // The line the next entry would begin on: after a read error, the line of the entry the
  // error cut short (which next() did not give).
  std::size_t next_line() const { return failed_at_ > 0 ? failed_at_ : reader_.next_line(); }
  const std::string& error() const { return reader_.error(); }

 private:
  bool start(ImportedEntry& entry);
  void positional(const std::vector<rt::DelimitedValue>& row, ImportedEntry& entry) const;
  void mapped(const std::vector<rt::DelimitedValue>& row, ImportedEntry& entry) const;

  rt::DelimitedReader reader_;
  const SharedState& vars_;
  std::vector<ColumnChoice> choices_;
  bool started_ = false;
  std::size_t failed_at_ = 0;
  ImportLayout layout_;
  std::vector<std::size_t> keep_;
  std::vector<rt::DelimitedValue> row_;
};

// The encoding of the text a file holds (see rt::EncodingSniffer), read through the stream over
// a file's buffer, which is then put back at the file's start. A read that fails part way ends the
// reading there (what was read decides, and the import meets the failure where it lies); an
// error when the file cannot be put back at its start.
rt::Result<rt::TextEncoding> read_encoding(std::istream& in);

// After an import into the open address file that stopped part way (it held `before` records,
// `added` more now): the index is built anew over the records kept, and the header holds their
// count. Where the drive has no room left for the index, the entries added last are taken back
// until it fits, so that the index always matches the file; `added` then counts only those
// kept. An error text when the index still cannot be built (it is built when next opened).
std::string repair_after_stop(App& app, uint32_t before, uint32_t& added);

// What a column is used for, for the user ("LASTNAME", "the name, split", ...).
std::string use_of_column(const Column& column);

// The names of the formats with headings that the import knows, for the user.
std::vector<std::string> known_formats();

}  // namespace plova
