// What one-up labels say: an entry's name line (its long form, or a short form when the long one
// would not fit the 35-column label), the owner's name line, the address block with its city and
// ZIP lines, the trial label and the owner's lines of a header label.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/shared_state.h"
#include "storage/table.h"

namespace plova {

// A label is 35 print columns wide (3.5 inches at 10 characters per inch).
inline constexpr int kLabelWidth = 35;

// One text of a label: its row counted from the label's first row (0), its column, the text.
struct LabelLine {
  int row = 0;
  int col = 0;
  std::string text;
  friend bool operator==(const LabelLine&, const LabelLine&) = default;
};
using Label = std::vector<LabelLine>;

// What an address block is made of: an entry's fields, or the owner's settings.
struct AddressParts {
  std::string name_line;
  std::string addr1;
  std::string addr2;
  std::string city;
  std::string state;
  std::string zip;
  std::string zip2;
};

// The current record's name line: title, first name, initial and last name, or the short form
// with the first name's initial when the long form (leading blanks aside) is longer than a label.
std::string entry_name_line(const rt::Table& record);
// The current record's name line on an envelope: the title at its full six characters, then
// first name, initial and last name; there is no short form.
std::string envelope_name_line(const rt::Table& record);
// The owner's first name, initial and last name, in full.
std::string owner_name_line(const SharedState& vars);
// The owner's name line of a return label: as above, with the first name's initial only when
// the full line would be longer than a label.
std::string return_label_name_line(const SharedState& vars);

// The current record's address, under `name_line`.
AddressParts entry_address(const rt::Table& record, std::string name_line);
// The owner's address from the settings, under `name_line`.
AddressParts owner_address(const SharedState& vars, std::string name_line);

// The name line, the address lines present, the city line and the ZIP line, at column 0 on
// consecutive rows: five rows when both address lines are given, else four (the second row
// shows whichever line is given, and is empty when neither is).
Label address_block(const AddressParts& address);
// "CITY, ST" from a trimmed city and a two-character state.
std::string label_city_line(std::string_view city, std::string_view state);
// The five ZIP characters, with "-" and the extension when one is given.
std::string label_zip_line(std::string_view zip, std::string_view zip2);

// The trial label: five lines of 35 characters, "111---...---111" to "555---...---555".
Label trial_label();

// The column at which a text stands centred on a label: half of what it leaves free, a half
// raised.
int label_centre_column(std::string_view text);
// The owner's lines that open a header label, each centred: the first name with the initial,
// and the last name followed by "'s".
Label owner_header_lines(const SharedState& vars);

}  // namespace plova
