/*
 * Plays printer bytes onto sheets of text the way a print head would, then hands back spans and
 * rows. The constructor moves the head by row and column and strike sets down each character,
 * growing the sheet as needed. Reading outside what was printed gives blanks or nothing, never an
 * error.
 */
#include "support/printed_sheets.h"

namespace plova::testing {

PrintedSheets::PrintedSheets(std::string_view bytes) {
  std::size_t row = 0, col = 0;
  bool sheet_started = false;
  auto start_sheet = [&] {
    // A sheet is added only when something follows the last form feed, so a closing feed leaves no
    // extra sheet, while two feeds in a row do make an empty one.
    if (!sheet_started) sheets_.emplace_back();
    sheet_started = true;
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto ch = static_cast<unsigned char>(bytes[i]);
    if (ch != '\r') start_sheet();  // a bare CR moves the head but puts nothing on paper
    switch (ch) {
      case '\f':
        ++fed_out_;
        sheet_started = false;
        // Only the row restarts; like a line feed, a form feed leaves the column alone, so
        // "ab\ncd" puts "cd" at column 2.
        row = 0;
        break;
      case '\r':
        col = 0;
        break;
      case '\n': {
        Sheet& sheet = sheets_.back();
        ++row;
        if (sheet.size() < row + 1) sheet.resize(row + 1);
        break;
      }
      case '\b':
        if (col > 0) --col;
        break;
      case 0x1B:
        ++i;  // the command byte after ESC
        break;
      default:
        if (ch < ' ') break;
        strike(row, col, static_cast<char>(ch));
        ++col;
    }
  }
}

void PrintedSheets::strike(std::size_t row, std::size_t col, char ch) {
  Sheet& sheet = sheets_.back();
  if (sheet.size() < row + 1) sheet.resize(row + 1);
  std::string& line = sheet[row];
  if (line.size() < col + 1) line.resize(col + 1, ' ');
  // A blank never wipes out what is there, but another character replaces it: "A\bB" leaves "B"
  // and "A\b " leaves "A".
  if (ch != ' ') line[col] = ch;
}

std::string PrintedSheets::text(std::size_t sheet, int row, int col, int len) const {
  // The result is len characters long even where nothing was printed; a negative len gives an
  // empty string.
  std::string out(static_cast<std::size_t>(len > 0 ? len : 0), ' ');
  if (sheet >= sheets_.size() || row < 0 || col < 0) return out;
  const Sheet& s = sheets_[sheet];
  if (static_cast<std::size_t>(row) >= s.size()) return out;
  const std::string& line = s[static_cast<std::size_t>(row)];
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::size_t at = static_cast<std::size_t>(col) + i;
    if (at < line.size()) out[i] = line[at];
  }
  return out;
}

std::string PrintedSheets::row(std::size_t sheet, int row) const {
  if (sheet >= sheets_.size() || row < 0) return {};
  const Sheet& s = sheets_[sheet];
  if (static_cast<std::size_t>(row) >= s.size()) return {};
  std::string line = s[static_cast<std::size_t>(row)];
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

int PrintedSheets::rows(std::size_t sheet) const {
  return sheet < sheets_.size() ? static_cast<int>(sheets_[sheet].size()) : 0;
}

}  // namespace plova::testing
