// The printed address book as it should come out of the printer. The rows are written out here
// as the book's tables give them, both pages of a spread side by side: a slot's seven rows, the
// spread's rules, index and page-number rows, the cover's rows. The helper only works out which
// entries each page holds and which pages share a spread, and fills the rows' places with them.
// Printout tests compare the printer's sheets with what it lays out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace plova::testing {

// One entry as stored; shorter texts stand for blank-padded fields.
struct BookEntry {
  std::string last, first, initial, title, addr1, addr2, city, state, zip, zip2, acde, phone, wacde,
      wphone, note, book;
};

// The harness fills this by position, and every member is a string, so a changed order would still
// compile but put texts in the wrong places. Unlike BookEntry, the first name comes first.
struct BookOwner {
  std::string first, initial, last, addr1, addr2, city, state, zip, zip2, acde, phone, wacde,
      wphone;
};

struct BookContents {
  std::vector<BookEntry> entries;  // in name order
  bool notes = true;
  bool book_column = true;  // the complete book prints each entry's book code
  std::string title;        // the cover's book title, without its quotes
  BookOwner owner;
  std::string version = "2.1";
  std::string date;  // the cover's date as printed, e.g. "January  1, 2026"
};

// A sheet as rows of text without trailing blanks.
using SheetRows = std::vector<std::string>;

namespace book_layout {

// --- The rows as the book prints them ----------------------------------------------------------
//
// Each row is the whole 80 columns. Some letters stand for a place that a text fills, one
// character a cell, in order across the row, blanks where the text is shorter: small letters for
// the left page's entry, capitals for the right page's. So "ppp-pppp" holds a home number as the
// book prints it, its first three characters, a hyphen and its last four.
//   n name text   x y z address lines 1 to 3   a p home area code and number
//   b q work area code and number   o note   c book code   d the separator's dashes

const std::string kDots(80, '.');
const std::string kFrameRow =
    ".                                      ..                                      .";

// A slot's rows, from its first; the seventh row is the separator (slots 1 to 4) or a frame row
// (slot 5).
const std::vector<std::string> kSlotRows = {
    ". nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn.. NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN.",
    ". xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.. XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX.",
    ". yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy.. YYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYY.",
    ". zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz.. ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ.",
    ". Hm (aaa) ppp-pppp  Wk (bbb) qqq-qqqq .. Hm (AAA) PPP-PPPP  Wk (BBB) QQQ-QQQQ .",
    ". ooooooooooooooooooooooooooooooo   c  .. OOOOOOOOOOOOOOOOOOOOOOOOOOOOOOO   C  .",
};
const std::string kSeparatorRow =
    ".ddddddddddddddddddddddddddddddddddddd .. DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.";
// The page-number row: l and r the page numbers, right-aligned in three places.
const std::string kPageNumberRow =
    ".                 (lll)                ..                 (rrr)                .";

// The cover's rows from its first, F; a ~ row has a text centred in the right half (see cover).
// v is the version.
const std::map<int, std::string> kCoverLeft = {
    {15, ".                 The                  ..                                      ."},
    {16, ".              Quillfen's              ..                                      ."},
    {17, ".             Address Book             ..             ADDRESS BOOK             ."},
    {18, ".                System                ..                                      ."},
    {19, ".                PLOVA                 ..                                      ."},
    {20, ".             Version  vvvvvvvvvv      ..                                      ."},
};
// A telephone line of the cover: l its label, c the area code, p the number.
const std::string kCoverPhoneRow =
    ".                                      ..          lllllccc) ppp-pppp          .";

// --- Filling the rows ---------------------------------------------------------------------------

inline std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
inline bool blank(const std::string& s) { return trimmed(s).empty(); }
// Also cuts a text longer than n, so the result is n characters in either case.
inline std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

// The row with the places of each letter of `texts` filled from its text; other characters stay.
inline std::string filled(const std::string& row, const std::map<char, std::string>& texts) {
  std::string out = row;
  std::map<char, std::size_t> used;
  for (char& cell : out) {
    const auto text = texts.find(cell);
    if (text == texts.end()) continue;
    const std::size_t at = used[cell]++;
    cell = at < text->second.size() ? text->second[at] : ' ';
  }
  return out;
}

// A right half (columns 41 to 78) left blank: a page without an entry in that slot.
inline std::string without_right(std::string row) {
  std::fill(row.begin() + 41, row.begin() + 79, ' ');
  return row;
}

// Paper: a later character strikes over an earlier one; a blank leaves the paper as it is.
class Paper {
 public:
  void put(std::size_t sheet, int row, int col, const std::string& text) {
    if (sheets_.size() <= sheet) sheets_.resize(sheet + 1, std::vector<std::string>(81));
    std::string& line = sheets_[sheet][static_cast<std::size_t>(row)];
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::size_t at = static_cast<std::size_t>(col) + i;
      if (line.size() <= at) line.resize(at + 1, ' ');
      if (text[i] != ' ') line[at] = text[i];
    }
  }
  void row(std::size_t sheet, int row, const std::string& text) { put(sheet, row, 0, text); }
  std::vector<SheetRows> sheets(std::size_t count) {
    sheets_.resize(count, std::vector<std::string>(81));
    std::vector<SheetRows> out;
    for (auto& sheet : sheets_) {
      SheetRows rows;
      for (auto& line : sheet) rows.push_back(trimmed(line));
      out.push_back(rows);
    }
    return out;
  }

 private:
  std::vector<std::vector<std::string>> sheets_;
};

// Where a text of `length` starts when centred in a half: (40 - L) / 2, a half raised.
inline int centre(std::size_t length) { return (40 - static_cast<int>(length) + 1) / 2; }

// Leading blanks, left by an empty last name, do not count towards the 37 characters, but a
// trailing blank before a missing title does. WASHINGTON-SMITHERSON BARTHOLOMEW Q. PROF has 41, so
// the first name becomes "B." and 32 remain.
inline std::string name_text(const BookEntry& e) {
  const std::string middle = blank(e.initial) ? " " : " " + e.initial + ". ";
  std::string text = trimmed(e.last) + " " + trimmed(e.first) + middle + trimmed(e.title);
  // An all-blank text gives npos, which substr would reject by throwing; min turns it into the
  // text's length.
  std::string shown = text.substr(std::min(text.find_first_not_of(' '), text.size()));
  if (shown.size() > 37) {
    text = trimmed(e.last) + " " + trimmed(e.first).substr(0, 1) + "." + middle + trimmed(e.title);
  }
  return text;
}

// State and ZIP keep their full widths even when blank; the hyphen appears only with an extension.
inline std::string city_line(const BookEntry& e) {
  std::string line = trimmed(e.city) + " " + pad(e.state, 2) + " " + pad(e.zip, 5);
  if (!blank(e.zip2)) line += "-" + pad(e.zip2, 4);
  return line;
}

// Returns three lines in each case, since slot() reads three. With one street line the city moves
// up and the third is empty.
inline std::vector<std::string> address_lines(const BookEntry& e) {
  if (!blank(e.addr1) && !blank(e.addr2)) return {trimmed(e.addr1), trimmed(e.addr2), city_line(e)};
  return {trimmed(blank(e.addr1) ? e.addr2 : e.addr1), city_line(e), ""};
}

inline char initial_of(const BookEntry& e) {
  const char c = e.last.empty() ? ' ' : e.last[0];
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only neighbouring repeats are dropped, so the page must be in name order: S, S, S, T, T gives "S
// T". Blank slots add a single blank initial, which still counts when the index is centred.
inline std::string index_of(const std::vector<BookEntry>& page) {
  std::string index;
  for (const BookEntry& e : page) {
    const char c = initial_of(e);
    if (index.empty()) {
      index = std::string(1, c);
    } else if (index.back() != c) {
      index += std::string(" ") + c;
    }
  }
  return index;
}

// An entry's texts for the places of a slot's rows, small letters or capitals.
inline std::map<char, std::string> slot_texts(const BookEntry& e, const BookContents& book,
                                              bool right) {
  const auto letter = [right](char c) { return right ? static_cast<char>(c - 'a' + 'A') : c; };
  const std::vector<std::string> address = address_lines(e);
  return {{letter('n'), name_text(e)},
          {letter('x'), address[0]},
          {letter('y'), address[1]},
          {letter('z'), address[2]},
          {letter('a'), e.acde},
          {letter('p'), e.phone},
          {letter('b'), e.wacde},
          {letter('q'), e.wphone},
          {letter('o'), book.notes ? e.note : ""},
          {letter('c'), book.book_column ? e.book : ""},
          {letter('d'), std::string(37, '-')}};
}

// A slot's seven rows from `first_row`: the left entry, and the right one when there is one.
inline void slot(Paper& paper, std::size_t sheet, int first_row, int number, const BookEntry& left,
                 const BookEntry* right, const BookContents& book) {
  std::vector<std::string> rows = kSlotRows;
  rows.push_back(number < 5 ? kSeparatorRow : kFrameRow);
  std::map<char, std::string> texts = slot_texts(left, book, false);
  if (right != nullptr) texts.merge(slot_texts(*right, book, true));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string row = filled(rows[i], texts);
    paper.row(sheet, first_row + static_cast<int>(i), right ? row : without_right(row));
  }
}

inline std::string right_aligned(int n) {
  const std::string digits = std::to_string(n);
  return std::string(digits.size() < 3 ? 3 - digits.size() : 0, ' ') + digits;
}

// The rows of one spread from row `t`: the left page's entries (blank ones fill it to five) and
// the right page's, none for the empty page.
inline void spread(Paper& paper, std::size_t sheet, int t, int left_number,
                   std::vector<BookEntry> left, int right_number,
                   const std::vector<BookEntry>* right, const BookContents& book) {
  // A blank slot's letter in the index is a blank.
  while (left.size() < 5) left.push_back(BookEntry{});
  const std::string left_index = index_of(left);
  std::vector<std::string> rows = {kDots, kFrameRow, kFrameRow, kFrameRow};
  for (int r = 0; r < 4; ++r) paper.row(sheet, t + r, rows[static_cast<std::size_t>(r)]);
  paper.put(sheet, t + 2, centre(left_index.size()), left_index);
  if (right != nullptr) {
    const std::string right_index = index_of(*right);
    paper.put(sheet, t + 2, 40 + centre(right_index.size()), right_index);
  }
  int row = t + 4;
  for (std::size_t s = 0; s < 5; ++s) {
    const BookEntry* beside = right != nullptr && s < right->size() ? &(*right)[s] : nullptr;
    slot(paper, sheet, row, static_cast<int>(s) + 1, left[s], beside, book);
    row += static_cast<int>(kSlotRows.size()) + 1;
  }
  const std::string numbers = filled(
      kPageNumberRow, {{'l', right_aligned(left_number)}, {'r', right_aligned(right_number)}});
  paper.row(sheet, row, right != nullptr ? numbers : without_right(numbers));
}

inline void cover(Paper& paper, std::size_t sheet, int f, const BookContents& book) {
  const BookOwner& o = book.owner;
  paper.row(sheet, f, kDots);
  for (int r = 1; r < 40; ++r) paper.row(sheet, f + r, kFrameRow);
  paper.row(sheet, f + 40, kDots);
  for (const auto& [offset, row] : kCoverLeft) {
    paper.row(sheet, f + offset, filled(row, {{'v', book.version}}));
  }
  // Texts centred in the right half, each with the width the book centres it by.
  auto right = [&](int offset, const std::string& text, std::size_t width) {
    paper.put(sheet, f + offset, 40 + centre(width), text);
  };
  std::string owner =
      trimmed(o.first) + (blank(o.initial) ? " " : " " + o.initial + ". ") + trimmed(o.last) + "'s";
  if (owner.size() > 38) owner = trimmed(o.first) + " " + trimmed(o.last) + "'s";
  const std::string title = "\"" + book.title + "\"";
  right(14, owner, owner.size());
  right(16, title, title.size());
  if (!blank(o.addr2)) {
    right(19, trimmed(o.addr1), trimmed(o.addr1).size());
    right(20, trimmed(o.addr2), trimmed(o.addr2).size());
  } else {
    right(20, trimmed(o.addr1), trimmed(o.addr1).size());
  }
  const bool ext = !blank(o.zip2);
  right(21, trimmed(o.city) + " " + o.state + " " + o.zip + (ext ? "-" + o.zip2 : ""),
        trimmed(o.city).size() + o.state.size() + (ext ? 12 : 7));
  auto phone_line = [&](int offset, const char* label, const std::string& area,
                        const std::string& number) {
    paper.row(sheet, f + offset,
              filled(kCoverPhoneRow, {{'l', label}, {'c', area}, {'p', number}}));
  };
  if (!blank(o.phone)) {
    phone_line(23, "Hm# (", o.acde, o.phone);
    if (!blank(o.wphone)) phone_line(25, "Wk# (", o.wacde, o.wphone);
  } else if (!blank(o.wphone)) {
    phone_line(23, "Wk# (", o.wacde, o.wphone);
  }
  right(39, book.date, book.date.size());
  // Each row ends with its dot at column 79, printed after the text on its right.
  for (int r = 1; r < 40; ++r) paper.put(sheet, f + r, 79, ".");
}

}  // namespace book_layout

// The sheets of a whole run: the spreads, the cover and the sheet that takes the reset string.
// Page k holds entries 5k - 4 to 5k; spread j shows page j on the left and page P + E + 1 - j on
// the right (none when that is the empty page); two spreads to a sheet, then the cover on the
// next half-sheet.
inline std::vector<SheetRows> expected_book(const BookContents& book) {
  using namespace book_layout;
  const int n = static_cast<int>(book.entries.size());
  const int blanks = (5 - n % 5) % 5;
  const int pages = (n + blanks) / 5;
  const int empty = pages % 2;
  const int spreads = (pages + empty) / 2;
  auto page_entries = [&](int k) {
    std::vector<BookEntry> page;
    for (int i = 5 * k - 5; i < std::min(5 * k, n); ++i) page.push_back(book.entries[i]);
    return page;
  };
  Paper paper;
  for (int j = 1; j <= spreads; ++j) {
    const std::size_t sheet = static_cast<std::size_t>((j - 1) / 2);
    const int t = (j - 1) % 2 * 40;
    const int right_number = pages + empty + 1 - j;
    const std::vector<BookEntry> right = page_entries(right_number);
    spread(paper, sheet, t, j, page_entries(j), right_number,
           right_number > pages ? nullptr : &right, book);
    if (t == 40) paper.row(sheet, 80, kDots);
  }
  const std::size_t cover_sheet = static_cast<std::size_t>(spreads / 2);
  cover(paper, cover_sheet, spreads % 2 * 40, book);
  return paper.sheets(cover_sheet + 2);
}

}  // namespace plova::testing
